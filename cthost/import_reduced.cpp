// The averaging reduce of a scaled import. The source rows come from the top
// through an import of their own and are averaged into the caller's rows as
// they pass: for a file stored by rows the whole image, each stored line read
// once, a band of rows held; for a file stored by columns, whose samples the
// filter reads one at a time, the filter's own scaling to a few times the
// size asked for, so only the samples that size needs are read.
#include "cthost/import_reduced.h"

#include <algorithm>

#include "cthost/box_reduce.h"

namespace {

// The most a supersampled source of a file stored by columns holds.
constexpr int64_t kSupersampledBytes = int64_t{32} << 20;
constexpr int32_t kMostSupersampling = 4;

struct REDUCTION {
  BOXREDUCER reducer;
  CTHOST_ROWPROC pfnRow = nullptr;
  void* pUser = nullptr;
  int32_t nWidth = 0;
};

int TakeSourceRow(void* pUser, int32_t, const uint8_t* pPixels, int32_t) {
  REDUCTION* pReduction = static_cast<REDUCTION*>(pUser);
  return pReduction->reducer.AddRow(pPixels, [&](int32_t nRow, const uint8_t* pRow) {
    return pReduction->pfnRow(pReduction->pUser, nRow, pRow, pReduction->nWidth) != 0;
  }) ? 1 : 0;
}

// The source an averaged import reads: the whole image, or scaled by the filter.
IMPORTPLAN PlanSource(const CTHOST_INFO& info, const IMPORTPLAN& plan) {
  IMPORTPLAN source = plan;
  source.bScaled = false;
  source.bTopFirst = true;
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
  source.cbRow = static_cast<size_t>(source.nWidth) * static_cast<size_t>(plan.nDepth / 8);
  const size_t nBand = std::max<size_t>(1, kImportBandBytes / std::max<size_t>(source.cbRow, 1));
  source.nBandRows = static_cast<int32_t>(std::min<size_t>(nBand, static_cast<size_t>(source.nHeight)));
  return source;
}

}  // namespace

bool WantsAveragedReduce(const CTHOST* pHost, const IMPORTPLAN& plan) {
  if (!plan.bScaled || pHost->nScaleFilter != CTHOST_SCALE_BOX || !pHost->file) return false;
  const CTHOST_INFO& info = pHost->file->info;
  return plan.nWidth < info.nWidth || plan.nHeight < info.nHeight;
}

int ImportAveraged(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser) {
  const IMPORTPLAN source = PlanSource(pHost->file->info, plan);
  REDUCTION reduction;
  reduction.pfnRow = pfnRow;
  reduction.pUser = pUser;
  reduction.nWidth = plan.nWidth;
  if (!reduction.reducer.Start(source.nWidth, source.nHeight, plan.nWidth, plan.nHeight, plan.nDepth / 8)) {
    return Fail(pHost, CTHOST_ERR_UNSUPPORTED, "the image is too large to be averaged");
  }
  return ImportPlanned(pHost, source, TakeSourceRow, &reduction);
}
