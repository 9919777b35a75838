// TIFF files through libtiff, a strip at a time. Rows are gathered into
// jobs of whole strips; each job's strips are compressed on whichever thread
// is free (tiff_strips.cpp) and appended in order with TIFFWriteRawStrip, a
// bounded number of jobs in flight. Uncompressed rows go out as they are.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/ctconv/image/encode_pool.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/image/resolution.h"
#include "tools/ctconv/tiff/tiff_error.h"
#include "tools/ctconv/tiff/tiff_strips.h"

namespace {

// What libtiff calls the output in its messages.
constexpr const char* kOutputName = "output";
// Rows a job gathers: about this many bytes, whole strips.
constexpr size_t kJobBytes = 1 << 20;

#ifdef _WIN32
int DuplicateDescriptor(FILE* pStream) { return _dup(_fileno(pStream)); }
void CloseDescriptor(int fd) { _close(fd); }
#else
int DuplicateDescriptor(FILE* pStream) { return dup(fileno(pStream)); }
void CloseDescriptor(int fd) { close(fd); }
#endif

void DescribeTiff(TIFF* pTiff, const IMAGEINFO& info, const STRIPLAYOUT& layout) {
  TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(info.nWidth));
  TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(info.nHeight));
  TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(info.Channels()));
  TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(pTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(pTiff, TIFFTAG_COMPRESSION, CompressionTag(layout.compression));
  // Must follow the compression tag: libtiff knows the predictor tag only once a codec that has it
  // is chosen.
  if (layout.bPredictor) TIFFSetField(pTiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  switch (info.kind) {
    case PIXELKIND::GREY: TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); break;
    case PIXELKIND::RGB: TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); break;
    case PIXELKIND::CMYK:
      TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      TIFFSetField(pTiff, TIFFTAG_INKSET, INKSET_CMYK);
      break;
  }
  TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, layout.nRowsPerStrip);
  if (!info.iccProfile.empty()) {
    TIFFSetField(pTiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(info.iccProfile.size()), info.iccProfile.data());
  }
  // One flag picks both the conversion and the unit tag, so the numbers and their unit cannot
  // disagree.
  const auto PerUnit = info.bPerCentimetre ? PerCentimetreFromCt : PerInchFromCt;
  TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, info.bPerCentimetre ? RESUNIT_CENTIMETER : RESUNIT_INCH);
  TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, static_cast<float>(PerUnit(info.nXResolution)));
  TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, static_cast<float>(PerUnit(info.nYResolution)));
}

// One job: its rows as they come, then its strips as stored.
struct STRIPJOB {
  // Sized once in Start and never shrunk; nRows tells how much of it is filled.
  std::vector<uint8_t> rows;
  uint32_t nRows = 0;
  std::vector<uint8_t> coded;
  // One size per strip in coded, in order, from which WriteOldest finds where each strip begins.
  std::vector<uint32_t> cbStrips;
  std::string error;  // why the encode failed, "" when it did not
};

// Start opens the handle and builds the ring, WriteNextRow fills one slot and submits it, and
// FinishImage drains what is left. EncodeJob, which the pool calls, touches just its own slot and
// its thread's encoder; the handle and the strip counter belong to WriteOldest and the caller's
// side, so they need no lock.
class TIFFWRITER : public IMAGEWRITER {
 public:
  TIFFWRITER(const IMAGEINFO& info, const WRITEOPTIONS& options)
      : IMAGEWRITER(info),
        m_layout(ChooseStripLayout(info.nWidth, info.Channels(), options.compression, options.nLevel)),
        m_nThreads(std::max(1, options.nThreads)) {}

  CTCONVSTATUS Start(FILE* pStream) {
    if (!CompressionBuiltIn(m_layout.compression)) {
      return MakeStatus(CTCONV_WRITE, std::string(CompressionName(m_layout.compression)) + " is not built into this ctconv");
    }
    // libtiff writes to the descriptor, past the stream's buffer.
    if (std::fflush(pStream) != 0) return MakeStatus(CTCONV_WRITE, std::strerror(errno));
    // Closing a TIFF handle closes its descriptor, so libtiff gets a duplicate and the caller's
    // stream stays open. Both share one file position.
    const int fd = DuplicateDescriptor(pStream);
    if (fd < 0) return MakeStatus(CTCONV_WRITE, std::strerror(errno));
    m_messages.pszName = kOutputName;
    const TIFFOPTIONS options = MakeTiffOptions(&m_messages);
    if (!options) return MakeStatus(CTCONV_NOMEMORY);
    TIFF* pTiff = TIFFFdOpenExt(fd, kOutputName, "w", options.get());
    if (pTiff == nullptr) {
      // A failed open leaves the descriptor with the caller; after a successful one the handle
      // owns it.
      CloseDescriptor(fd);
      return Failure("cannot start the TIFF file");
    }
    m_tiff.reset(pTiff);
    DescribeTiff(pTiff, m_info, m_layout);
    const size_t cbRow = m_info.Stride();
    // With rows of 9000 bytes and 7 to a strip, a strip is 63000 bytes and a job takes 16 of them,
    // 112 rows. A strip above 1 MiB still makes a job of one.
    const uint32_t nStripsPerJob =
        static_cast<uint32_t>(std::max<size_t>(1, kJobBytes / (cbRow * m_layout.nRowsPerStrip)));
    // The cap spares a small image a full buffer. When it applies there is a single job, so in
    // every case only the image's last strip can be short.
    m_nRowsPerJob = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{nStripsPerJob} * m_layout.nRowsPerStrip, static_cast<uint64_t>(m_info.nHeight)));
    // Copying is all there is to do uncompressed: one slot, written as it fills.
    if (m_layout.compression == TIFFCOMPRESSION::NONE) m_nThreads = 1;
    size_t nSlots = 1;
    // The job count rounds up: 1000 rows at 112 to a job make 9. The thread count is written back,
    // and the encoders and the pool below both go by it.
    PlanPool(m_nThreads, (static_cast<uint64_t>(m_info.nHeight) + m_nRowsPerJob - 1) / m_nRowsPerJob, &m_nThreads,
             &nSlots);
    m_jobs.resize(nSlots);
    for (STRIPJOB& job : m_jobs) job.rows.resize(cbRow * m_nRowsPerJob);
    // An encoder carries its compressor and scratch buffer from strip to strip, so two threads
    // must not share one.
    for (int i = 0; i < m_nThreads; ++i) m_encoders.emplace_back(new STRIPENCODER(m_layout));
    // Made last, since its callback uses the jobs and encoders set up above.
    m_pool.reset(new ENCODEPOOL(m_nThreads, nSlots, [this](size_t nSlot, int nThread) { EncodeJob(nSlot, nThread); }));
    return {};
  }

 protected:
  CTCONVSTATUS WriteNextRow(int32_t nRow, const uint8_t* pRow) override {
    STRIPJOB& job = m_jobs[m_pool->Filling()];
    std::memcpy(job.rows.data() + m_info.Stride() * job.nRows, pRow, m_info.Stride());
    ++job.nRows;
    // The image's last row closes its job even when the job is not full; otherwise those rows
    // would never be submitted.
    if (job.nRows < m_nRowsPerJob && nRow + 1 < m_info.nHeight) return {};
    // Writing the oldest job here keeps the strips in file order and empties its slot for rows to
    // come.
    if (m_pool->Submit()) return WriteOldest();
    return {};
  }

  CTCONVSTATUS FinishImage() override {
    // Jobs still in flight are written oldest first, as their strips must follow those already in
    // the file.
    while (m_pool->InFlight() > 0) {
      CTCONVSTATUS status = WriteOldest();
      if (!status.Ok()) return status;
    }
    m_pool.reset();
    // Flushing writes the directory and reports whether that worked, which closing the handle
    // cannot do.
    if (TIFFFlush(m_tiff.get()) != 1) return Failure("cannot finish the TIFF file");
    m_tiff.reset();
    // Closing returns nothing, so a failure there shows only as a message; this has to come after
    // the reset.
    if (m_messages.szFirst[0] != 0) return Failure("cannot finish the TIFF file");
    return {};
  }

 private:
  CTCONVSTATUS Failure(const char* pszWhat) const { return TiffFailure(CTCONV_WRITE, pszWhat, m_messages); }

  void EncodeJob(size_t nSlot, int nThread) {
    STRIPJOB& job = m_jobs[nSlot];
    // Slots are reused, and an error left from an earlier job would fail this one.
    job.error.clear();
    if (m_layout.compression == TIFFCOMPRESSION::NONE) return;  // written from the rows
    if (!m_encoders[static_cast<size_t>(nThread)]->Encode(job.rows.data(), job.nRows, &job.coded, &job.cbStrips,
                                                          &job.error) &&
        job.error.empty()) {
      // WriteOldest takes an empty error for success, so a failure without a reason must be given
      // one.
      job.error = "cannot compress a strip";
    }
  }

  CTCONVSTATUS WriteOldest() {
    size_t nSlot = 0;
    const bool bEncoded = m_pool->TakeOldest(&nSlot);
    STRIPJOB& job = m_jobs[nSlot];
    // The count is taken and zeroed before any return, so the slot starts from its first row when
    // it is filled again.
    const uint32_t nRows = job.nRows;
    job.nRows = 0;
    if (!bEncoded) return MakeStatus(CTCONV_WRITE, "out of memory while compressing");
    if (!job.error.empty()) return MakeStatus(CTCONV_WRITE, job.error);
    const bool bRaw = m_layout.compression == TIFFCOMPRESSION::NONE;
    const size_t cbRow = m_info.Stride();
    const uint8_t* pAt = bRaw ? job.rows.data() : job.coded.data();
    // 40 rows at 7 to a strip round up to 6 strips, the last with 40 - 35 = 5 rows.
    const uint32_t nStrips = (nRows + m_layout.nRowsPerStrip - 1) / m_layout.nRowsPerStrip;
    for (uint32_t i = 0; i < nStrips; ++i) {
      const uint32_t nStripRows = std::min(m_layout.nRowsPerStrip, nRows - i * m_layout.nRowsPerStrip);
      const tmsize_t cbStrip = static_cast<tmsize_t>(bRaw ? cbRow * nStripRows : job.cbStrips[i]);
      // Raw means libtiff runs no codec and stores the bytes as given. Uncompressed 8-bit rows are
      // already in stored form, so they take the same path straight from the row buffer.
      if (TIFFWriteRawStrip(m_tiff.get(), m_nStrip, const_cast<uint8_t*>(pAt), cbStrip) != cbStrip) {
        return Failure("cannot write a strip");
      }
      // Counts on across jobs, giving each strip its index in the whole image.
      ++m_nStrip;
      pAt += cbStrip;
    }
    // Rows count as written only once all the job's strips have gone to libtiff, not when they
    // were gathered.
    RowsWritten(static_cast<int32_t>(nRows));
    return {};
  }

  TIFFMESSAGES m_messages;  // outlives the handle
  TIFFHANDLE m_tiff;
  STRIPLAYOUT m_layout;
  int m_nThreads;
  uint32_t m_nRowsPerJob = 1;
  std::vector<STRIPJOB> m_jobs;  // the ring of slots
  std::vector<std::unique_ptr<STRIPENCODER>> m_encoders;  // one per thread
  uint32_t m_nStrip = 0;
  std::unique_ptr<ENCODEPOOL> m_pool;  // last, so its threads stop before the rest goes
};

}  // namespace

CTCONVSTATUS StartTiffWriter(const IMAGEINFO& info, const WRITEOPTIONS& options, FILE* pStream,
                             std::unique_ptr<IMAGEWRITER>* ppWriter) {
  std::unique_ptr<TIFFWRITER> pWriter(new TIFFWRITER(info, options));
  CTCONVSTATUS status = pWriter->Start(pStream);
  // *ppWriter is left alone on failure, and the half-started writer goes with its handle, if it
  // got one.
  if (!status.Ok()) return status;
  *ppWriter = std::move(pWriter);
  return {};
}
