// The averaging reduce of a scaled import. The source rows come through an
// import of their own and are averaged into the caller's rows as they pass:
// for a file stored by rows the whole image, each stored line read once in
// the file's order; for a file stored by columns, whose samples the filter
// reads one at a time, the filter's own scaling to a few times the size
// asked for, so only the samples that size needs are read.
#include "cthost/import_reduced.h"

#include <algorithm>

namespace {

// The most a supersampled source of a file stored by columns holds.
constexpr int64_t kSupersampledBytes = int64_t{32} << 20;
constexpr int32_t kMostSupersampling = 4;

int PassToSink(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t) {
  return static_cast<AVERAGINGSINK*>(pUser)->TakeRow(nRow, pPixels) ? 1 : 0;
}

// The caller's row function as a sink.
class ROWPROCSINK final : public ROWSINK {
 public:
  ROWPROCSINK(CTHOST_ROWPROC pfnRow, void* pUser, int32_t nWidth)
      : m_pfnRow(pfnRow), m_pUser(pUser), m_nWidth(nWidth) {}
  bool TakeRow(int32_t nRow, const uint8_t* pPixels) override {
    return m_pfnRow(m_pUser, nRow, pPixels, m_nWidth) != 0;
  }

 private:
  CTHOST_ROWPROC m_pfnRow;
  void* m_pUser;
  int32_t m_nWidth;
};

}  // namespace

bool AVERAGINGSINK::Start(const IMPORTPLAN& source, const IMPORTPLAN& plan) {
  m_nSourceRows = source.nHeight;
  m_nRows = plan.nHeight;
  m_nSeen = 0;
  m_bFromBottom = false;
  return m_reducer.Start(source.nWidth, source.nHeight, plan.nWidth, plan.nHeight, plan.nDepth / 8);
}

bool AVERAGINGSINK::TakeRow(int32_t nRow, const uint8_t* pPixels) {
  // The area average is the same read upside down: rows that come from the
  // bottom are summed from the bottom, and their results numbered so.
  if (m_nSeen++ == 0) m_bFromBottom = m_nSourceRows > 1 && nRow == m_nSourceRows - 1;
  return m_reducer.AddRow(pPixels, [&](int32_t nDone, const uint8_t* pRow) {
    return m_pNext->TakeRow(m_bFromBottom ? m_nRows - 1 - nDone : nDone, pRow);
  });
}

bool WantsAveragedReduce(const CTHOST* pHost, const IMPORTPLAN& plan) {
  if (!plan.bScaled || pHost->nScaleFilter != CTHOST_SCALE_BOX || !pHost->file) return false;
  const CTHOST_INFO& info = pHost->file->info;
  return plan.nWidth < info.nWidth || plan.nHeight < info.nHeight;
}

IMPORTPLAN PlanAveragedSource(const CTHOST_INFO& info, const IMPORTPLAN& plan) {
  IMPORTPLAN source = plan;
  source.bScaled = false;
  source.nWidth = info.nWidth;
  source.nHeight = info.nHeight;
  if ((info.nScanDirection & CTSCAN_TRANSPOSED) != 0) {
    const int64_t cbPixel = plan.nDepth / 8;
    for (int32_t k = kMostSupersampling; k >= 1; --k) {
      const int64_t nWidth = std::min<int64_t>(info.nWidth, int64_t{k} * plan.nWidth);
      const int64_t nHeight = std::min<int64_t>(info.nHeight, int64_t{k} * plan.nHeight);
      if (nWidth * nHeight * cbPixel <= kSupersampledBytes || k == 1) {
        source.nWidth = static_cast<int32_t>(nWidth);
        source.nHeight = static_cast<int32_t>(nHeight);
        break;
      }
    }
    source.bScaled = source.nWidth != info.nWidth || source.nHeight != info.nHeight;
  }
  source.rcRegion = RECT{0, 0, info.nWidth - 1, info.nHeight - 1};
  source.cbRow = static_cast<size_t>(source.nWidth) * static_cast<size_t>(plan.nDepth / 8);
  source.nBandRows = static_cast<int32_t>(std::min<int64_t>(DefaultBandRows(source.cbRow), source.nHeight));
  return source;
}

int ImportAveraged(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser) {
  const IMPORTPLAN source = PlanAveragedSource(pHost->file->info, plan);
  ROWPROCSINK caller(pfnRow, pUser, plan.nWidth);
  AVERAGINGSINK averaging(&caller);
  if (!averaging.Start(source, plan)) {
    return Fail(pHost, CTHOST_ERR_UNSUPPORTED, "the image is too large to be averaged");
  }
  return ImportPlanned(pHost, source, PassToSink, &averaging);
}
