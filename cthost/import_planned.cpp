// A planned import: to a row function in either order, or into a buffer.
// Rows from the top of a file whose rows the filter delivers bottom first
// come band by band, each band through the filter's region import, so the
// whole image is never held; a scaled import in that case holds its
// (destination-sized) result.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cthost/import_run.h"

namespace {

// A failed import. A stream of unknown length at the open that came short
// may know its length by now (it has ended): the sentence then says how short.
int FailImport(CTHOST* pHost, int nCode) {
  const OPENFILE* pFile = pHost->file.get();
  if (nCode == CTHOST_ERR_TRUNCATED && pFile != nullptr && pFile->info.cbFile < 0) {
    const int64_t cbFile = pFile->source->Size();
    if (cbFile >= 0 && cbFile < pFile->info.cbExpected) {
      return Fail(pHost, nCode, TruncationSentence(cbFile, pFile->info.cbExpected));
    }
  }
  return Fail(pHost, nCode);
}

// Rows kept for one band, handed on from the top once the band is complete.
class BANDROWSINK final : public ROWSINK {
 public:
  explicit BANDROWSINK(size_t cbRow) : m_cbRow(cbRow) {}
  // False when the band cannot be held. Left uninitialised: every row is
  // written before it is read.
  bool Hold(int32_t nRows) {
    size_t cbBand = 0;
    if (__builtin_mul_overflow(m_cbRow, static_cast<size_t>(nRows), &cbBand)) return false;
    m_rows.reset(new (std::nothrow) uint8_t[cbBand]);
    return m_rows != nullptr;
  }
  bool TakeRow(int32_t nRow, const uint8_t* pPixels) override {
    std::memcpy(RowTarget(nRow), pPixels, m_cbRow);
    return true;
  }
  uint8_t* RowTarget(int32_t nRow) override { return m_rows.get() + m_cbRow * static_cast<size_t>(nRow); }
  const uint8_t* Row(int32_t nRow) const { return m_rows.get() + m_cbRow * static_cast<size_t>(nRow); }

 private:
  size_t m_cbRow;
  std::unique_ptr<uint8_t[]> m_rows;
};

int ImportTopFirstInBands(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser,
                          PROGRESSMETER* pProgress) {
  OPENFILE* pFile = pHost->file.get();
  BANDROWSINK band(plan.cbRow);
  // A scaled import is one band: the filter has no scaled region.
  const int32_t nBandRows = plan.bScaled ? plan.nHeight : plan.nBandRows;
  if (!band.Hold(nBandRows)) {
    return Fail(pHost, CTHOST_ERR_NOMEM_HOST,
                "the library cannot hold " + std::to_string(nBandRows) + " rows of " +
                    std::to_string(plan.cbRow) + " bytes");
  }
  for (int32_t nTop = 0; nTop < plan.nHeight; nTop += nBandRows) {
    const int32_t nRows = nBandRows < plan.nHeight - nTop ? nBandRows : plan.nHeight - nTop;
    RECT rc = plan.rcRegion;
    rc.top = plan.rcRegion.top + nTop;
    rc.bottom = rc.top + nRows - 1;
    const int nCode = RunFilterImport(pFile, plan, plan.bScaled ? nullptr : &rc, &band,
                                      ROWORDER::EITHER, pProgress);
    if (nCode != CTHOST_OK) return FailImport(pHost, nCode);
    for (int32_t y = 0; y < nRows; ++y) {
      if (pfnRow(pUser, nTop + y, band.Row(y), plan.nWidth) == 0) return Fail(pHost, CTHOST_ERR_STOPPED);
    }
  }
  return Succeed(pHost);
}

PROGRESSMETER StartProgress(const CTHOST* pHost, const IMPORTPLAN& plan) {
  PROGRESSMETER meter;
  meter.pfnProgress = pHost->pfnProgress;
  meter.pUser = pHost->pProgressUser;
  meter.nTotal = plan.nHeight;
  return meter;
}

}  // namespace

int ImportPlanned(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser) {
  PROGRESSMETER progress = StartProgress(pHost, plan);
  if (!progress.Advance(0)) return Fail(pHost, CTHOST_ERR_ABORTED);
  if (plan.bTopFirst && !plan.bFilterTopFirst && plan.nHeight > 1) {
    return ImportTopFirstInBands(pHost, plan, pfnRow, pUser, &progress);
  }
  CALLERROWSINK sink(pfnRow, pUser, plan.nWidth);
  const ROWORDER order = plan.bTopFirst ? ROWORDER::TOP_FIRST : ROWORDER::EITHER;
  const int nCode = RunFilterImport(pHost->file.get(), plan, plan.bScaled ? nullptr : &plan.rcRegion,
                                    &sink, order, &progress);
  return nCode == CTHOST_OK ? Succeed(pHost) : FailImport(pHost, nCode);
}

int ImportPlannedToBuffer(CTHOST* pHost, const IMPORTPLAN& plan, uint8_t* pBuffer, ptrdiff_t cbStride) {
  PROGRESSMETER progress = StartProgress(pHost, plan);
  if (!progress.Advance(0)) return Fail(pHost, CTHOST_ERR_ABORTED);
  BUFFERROWSINK sink(pBuffer, cbStride, plan.cbRow);
  const int nCode = RunFilterImport(pHost->file.get(), plan, plan.bScaled ? nullptr : &plan.rcRegion,
                                    &sink, ROWORDER::EITHER, &progress);
  return nCode == CTHOST_OK ? Succeed(pHost) : FailImport(pHost, nCode);
}
