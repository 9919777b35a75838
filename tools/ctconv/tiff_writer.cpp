// TIFF files through libtiff, LZW-compressed, a strip at a time: rows are
// gathered into the strip they belong to, and each full strip is encoded
// and appended.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/ctconv/image_io.h"
#include "tools/ctconv/resolution.h"
#include "tools/ctconv/tiff_error.h"

namespace {

// What libtiff calls the output in its messages.
constexpr const char* kOutputName = "output";

#ifdef _WIN32
int DuplicateDescriptor(FILE* pStream) { return _dup(_fileno(pStream)); }
void CloseDescriptor(int fd) { _close(fd); }
#else
int DuplicateDescriptor(FILE* pStream) { return dup(fileno(pStream)); }
void CloseDescriptor(int fd) { close(fd); }
#endif

// Has to run before the strip size is chosen and the first strip written, since libtiff works out
// the row size from these tags.
void DescribeTiff(TIFF* pTiff, const IMAGEINFO& info) {
  TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(info.nWidth));
  TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(info.nHeight));
  TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(info.Channels()));
  TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(pTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  switch (info.kind) {
    case PIXELKIND::GREY: TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); break;
    case PIXELKIND::RGB: TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); break;
    case PIXELKIND::CMYK:
      TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      TIFFSetField(pTiff, TIFFTAG_INKSET, INKSET_CMYK);
      break;
  }
  // One converter serves both axes and matches the unit tag written next, so the numbers and their
  // unit agree.
  const auto PerUnit = info.bPerCentimetre ? PerCentimetreFromCt : PerInchFromCt;
  TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, info.bPerCentimetre ? RESUNIT_CENTIMETER : RESUNIT_INCH);
  TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, static_cast<float>(PerUnit(info.nXResolution)));
  TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, static_cast<float>(PerUnit(info.nYResolution)));
}

// Start must succeed before the first row, rows must come in order from the top, and FinishImage
// closes the file.
class TIFFWRITER : public IMAGEWRITER {
 public:
  explicit TIFFWRITER(const IMAGEINFO& info) : IMAGEWRITER(info) {}

  CTCONVSTATUS Start(FILE* pStream) {
    // libtiff writes to the descriptor, past the stream's buffer.
    if (std::fflush(pStream) != 0) return MakeStatus(CTCONV_WRITE, std::strerror(errno));
    // Closing the TIFF closes its descriptor, so libtiff gets a duplicate and the caller's stream
    // stays open. Both share one file position, which is why the stream is flushed first.
    const int fd = DuplicateDescriptor(pStream);
    if (fd < 0) return MakeStatus(CTCONV_WRITE, std::strerror(errno));
    m_messages.pszName = kOutputName;
    const TIFFOPTIONS options = MakeTiffOptions(&m_messages);
    if (!options) return MakeStatus(FLTERR_NOMEMORY);
    TIFF* pTiff = TIFFFdOpenExt(fd, kOutputName, "w", options.get());
    if (pTiff == nullptr) {
      // A failed open leaves the duplicate with us; after a successful one the handle closes it.
      CloseDescriptor(fd);
      return Failure("cannot start the TIFF file");
    }
    m_tiff.reset(pTiff);
    DescribeTiff(pTiff, m_info);
    // About 8 KiB a strip, at least one row.
    m_nRowsPerStrip = TIFFDefaultStripSize(pTiff, 0);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, m_nRowsPerStrip);
    // An image shorter than one strip needs only its own rows: 5 rows with 8 a strip allocate 5.
    const uint32_t nRows = std::min<uint32_t>(m_nRowsPerStrip, static_cast<uint32_t>(m_info.nHeight));
    m_strip.resize(m_info.Stride() * nRows);
    return {};
  }

 protected:
  // The place in the strip comes from m_nRowsHeld; nRow only tells when the image ends. With 8
  // rows a strip and 20 rows in all, strips go out after rows 7, 15 and 19, the last holding 4
  // rows. Until then a call only copies its row.
  CTCONVSTATUS WriteNextRow(int32_t nRow, const uint8_t* pRow) override {
    std::memcpy(m_strip.data() + m_info.Stride() * m_nRowsHeld, pRow, m_info.Stride());
    ++m_nRowsHeld;
    if (m_nRowsHeld < m_nRowsPerStrip && nRow + 1 < m_info.nHeight) return {};
    // libtiff may encode the strip in place: it is ours to lose.
    const tmsize_t cbStrip = static_cast<tmsize_t>(m_info.Stride() * m_nRowsHeld);
    if (TIFFWriteEncodedStrip(m_tiff.get(), m_nStrip, m_strip.data(), cbStrip) != cbStrip) {
      return Failure("cannot write a strip");
    }
    ++m_nStrip;
    m_nRowsHeld = 0;
    return {};
  }

  CTCONVSTATUS FinishImage() override {
    if (TIFFFlush(m_tiff.get()) != 1) return Failure("cannot finish the TIFF file");
    // TIFFClose returns nothing, so an error during the close can show only in m_messages. That is
    // why the message is looked at after the reset, and why one kept from an earlier step fails
    // the image too.
    m_tiff.reset();
    if (m_messages.szFirst[0] != 0) return Failure("cannot finish the TIFF file");
    return {};
  }

 private:
  CTCONVSTATUS Failure(const char* pszWhat) const { return TiffFailure(CTCONV_WRITE, pszWhat, m_messages); }

  // Members are destroyed in reverse order, so this must stay declared above m_tiff: a writer
  // dropped halfway still closes its TIFF, and libtiff may report into it then.
  TIFFMESSAGES m_messages;  // outlives the handle
  TIFFHANDLE m_tiff;
  uint32_t m_nRowsPerStrip = 1;
  std::vector<uint8_t> m_strip;  // the rows of the strip being filled
  uint32_t m_nRowsHeld = 0;
  uint32_t m_nStrip = 0;
};

}  // namespace

// ppWriter is set only on success; after a failure it is untouched and the unfinished writer is
// destroyed here. The stream stays the caller's to close either way.
CTCONVSTATUS StartTiffWriter(const IMAGEINFO& info, FILE* pStream, std::unique_ptr<IMAGEWRITER>* ppWriter) {
  std::unique_ptr<TIFFWRITER> pWriter(new TIFFWRITER(info));
  CTCONVSTATUS status = pWriter->Start(pStream);
  if (!status.Ok()) return status;
  *ppWriter = std::move(pWriter);
  return {};
}
