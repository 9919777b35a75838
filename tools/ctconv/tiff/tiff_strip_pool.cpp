/*
 * Decodes a TIFF's strips ahead of a reader that walks the rows from the top. Start groups
 * consecutive strips into numbered jobs and fills the slots; the pool calls Decode, which leaves a
 * job's rows or its error in the slot. Row takes jobs back oldest first and, on moving to the next
 * one, gives the slot it leaves to SubmitNext. A decode error thus surfaces only when the reader
 * reaches that job, and then stays in m_failure.
 */
#include "tools/ctconv/tiff/tiff_strip_pool.h"

#include <algorithm>

namespace {

constexpr size_t kJobBytes = size_t{1} << 20;    // decoded bytes a job gathers, whole strips
constexpr size_t kPoolBytes = size_t{64} << 20;  // decoded bytes in flight at most

}  // namespace

TIFFSTRIPPOOL::~TIFFSTRIPPOOL() { m_pool.reset(); }

// Decode lays out whole scanlines one after another, so separate planes are refused. The strip
// size limits keep Start from dividing by zero and let a job hold at least one strip.
bool TIFFSTRIPPOOL::Suits(TIFF* pTiff, int nThreads) {
  if (nThreads < 2 || TIFFIsTiled(pTiff)) return false;
  uint16_t nPlanar = PLANARCONFIG_CONTIG, nCompression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_COMPRESSION, &nCompression);
  const tmsize_t cbStrip = TIFFStripSize(pTiff);
  return nPlanar == PLANARCONFIG_CONTIG && nCompression != COMPRESSION_NONE && TIFFNumberOfStrips(pTiff) > 1 &&
         cbStrip > 0 && static_cast<uint64_t>(cbStrip) <= kJobBytes;
}

uint64_t TIFFSTRIPPOOL::MostBytes(int nThreads) {
  // 8 threads come to 64 + 2 * 8 = 80 MiB.
  return kPoolBytes + uint64_t{2} * kJobBytes * static_cast<uint64_t>(std::max(1, nThreads));
}

CTCONVSTATUS TIFFSTRIPPOOL::Start(TIFFCURSOR* pCursor, uint64_t nDirectory, TIFF* pTiff, int nThreads) {
  pCursor->pLock = &m_readLock;
  m_cursor = *pCursor;
  m_nDirectory = nDirectory;
  TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &m_nHeight);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &m_nRowsPerStrip);
  // Without the tag libtiff reports the largest 32-bit value, one strip for the whole image; the
  // cap turns that into the real height, and the floor of 1 keeps Row's division valid.
  m_nRowsPerStrip = std::max<uint32_t>(1, std::min(m_nRowsPerStrip, m_nHeight));
  m_nStrips = TIFFNumberOfStrips(pTiff);
  m_cbScanline = static_cast<size_t>(TIFFScanlineSize(pTiff));
  const size_t cbStrip = m_cbScanline * m_nRowsPerStrip;  // at most kJobBytes: Suits
  // Strips of 300 KiB go 3 to a job; 10 of them round up to 4 jobs, the last with one strip.
  m_nStripsPerJob = static_cast<uint32_t>(std::max<size_t>(1, kJobBytes / cbStrip));
  const uint64_t nJobs = (uint64_t{m_nStrips} + m_nStripsPerJob - 1) / m_nStripsPerJob;
  int nUsed = 1;
  size_t nSlots = 1;
  PlanPool(nThreads, nJobs, &nUsed, &nSlots);
  nSlots = std::max<size_t>(1, std::min(nSlots, kPoolBytes / (cbStrip * m_nStripsPerJob)));
  m_jobs.resize(nSlots);
  m_decoders.resize(static_cast<size_t>(nUsed));
  // Both vectors get their final size first, because the pool's threads index them without a lock.
  m_pool.reset(new ENCODEPOOL(nUsed, nSlots, [this](size_t nSlot, int nThread) { Decode(nSlot, nThread); }));
  for (size_t i = 0; i < nSlots && m_nNextJob < nJobs; ++i) SubmitNext();
  return {};
}

void TIFFSTRIPPOOL::SubmitNext() {
  JOB& job = m_jobs[m_pool->Filling()];
  job.nFirstStrip = m_nNextJob * m_nStripsPerJob;
  job.nStrips = std::min(m_nStripsPerJob, m_nStrips - job.nFirstStrip);
  ++m_nNextJob;
  m_pool->Submit();
}

void TIFFSTRIPPOOL::Decode(size_t nSlot, int nThread) {
  JOB& job = m_jobs[nSlot];
  job.error.clear();
  std::unique_ptr<DECODER>& pDecoder = m_decoders[static_cast<size_t>(nThread)];
  if (!pDecoder) {
    pDecoder.reset(new DECODER);
    pDecoder->cursor = m_cursor;
    pDecoder->tiff.reset(OpenTiffInput(&pDecoder->cursor, m_nDirectory, &pDecoder->messages));
  }
  // A failed open is remembered: the decoder exists without a handle, so later jobs on this thread
  // fail here too instead of opening again.
  if (!pDecoder->tiff) {
    job.error = TiffFailure(CTCONV_BADIMAGE, "not a readable TIFF file", pDecoder->messages).detail;
    return;
  }
  const uint32_t nFirstRow = job.nFirstStrip * m_nRowsPerStrip;
  // The image's last strip may be short: with 100 rows, 16 to a strip and 3 strips to a job, job 2
  // starts at row 96 and has 4 rows.
  const uint32_t nRows = std::min(job.nStrips * m_nRowsPerStrip, m_nHeight - nFirstRow);
  job.rows.resize(m_cbScanline * nRows);
  for (uint32_t i = 0; i < job.nStrips; ++i) {
    const uint32_t nTop = i * m_nRowsPerStrip;
    const uint32_t nStripRows = std::min(m_nRowsPerStrip, nRows - nTop);
    const tmsize_t cbWanted = static_cast<tmsize_t>(m_cbScanline * nStripRows);
    // libtiff returns the bytes decoded or -1, so a short strip fails as well.
    if (TIFFReadEncodedStrip(pDecoder->tiff.get(), job.nFirstStrip + i, job.rows.data() + m_cbScanline * nTop,
                             cbWanted) != cbWanted) {
      job.error = TiffFailure(CTCONV_BADIMAGE, "cannot read a row", pDecoder->messages).detail;
      return;
    }
  }
}

CTCONVSTATUS TIFFSTRIPPOOL::Row(uint32_t nRow, const uint8_t** ppRow) {
  if (!m_failure.Ok()) return m_failure;
  const uint32_t nJob = nRow / m_nRowsPerStrip / m_nStripsPerJob;
  if (m_nCurrent < 0 || nJob != m_nCurrentJob) {
    // The slot being left is refilled before the next job is taken; with a single slot nothing
    // would be in flight otherwise.
    if (m_nCurrent >= 0) {
      if (nJob != m_nCurrentJob + 1) return m_failure = MakeStatus(CTCONV_BADIMAGE, "rows asked out of order");
      // The slot just read is free again.
      if (uint64_t{m_nNextJob} * m_nStripsPerJob < m_nStrips) SubmitNext();
    }
    size_t nSlot = 0;
    if (m_pool->InFlight() == 0 || !m_pool->TakeOldest(&nSlot)) {
      return m_failure = MakeStatus(CTCONV_BADIMAGE, "cannot read a row (out of memory)");
    }
    m_nCurrent = static_cast<int64_t>(nSlot);
    m_nCurrentJob = m_jobs[nSlot].nFirstStrip / m_nStripsPerJob;
    if (!m_jobs[nSlot].error.empty()) return m_failure = MakeStatus(CTCONV_BADIMAGE, m_jobs[nSlot].error);
    // Jobs come back in order, so this catches a first call for a row beyond job 0.
    if (m_nCurrentJob != nJob) return m_failure = MakeStatus(CTCONV_BADIMAGE, "rows asked out of order");
  }
  const JOB& job = m_jobs[static_cast<size_t>(m_nCurrent)];
  *ppRow = job.rows.data() + m_cbScanline * (nRow - job.nFirstStrip * m_nRowsPerStrip);
  return {};
}
