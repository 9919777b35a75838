#include "import/scalers.h"

#include <cstring>

namespace {

// One walk over every other destination pixel: pixel t's source is
// floor(((t + 1) * nSrcWidth - 1) / nDstWidth); from t to t + 2 that
// numerator grows by 2 * nSrcWidth, the source by nStep and the remainder by
// nCarry, with one more source pixel whenever the remainder reaches nDstWidth.
struct SCALEWALK {
  int64_t j;           // source pixel
  int64_t nRemainder;  // 0 <= nRemainder < nDstWidth
};

inline SCALEWALK StartWalk(int64_t nNumerator, int64_t nDstWidth) {
  return {nNumerator / nDstWidth, nNumerator % nDstWidth};
}

inline void StepWalk(SCALEWALK* pWalk, int64_t nStep, int64_t nCarry, int64_t nDstWidth) {
  pWalk->nRemainder += nCarry;
  const bool bOver = pWalk->nRemainder >= nDstWidth;  // a select, not a branch
  pWalk->j += bOver ? nStep + 1 : nStep;
  pWalk->nRemainder -= bOver ? nDstWidth : 0;
}

// Two walks, the even and the odd destination pixels, so neither waits on the
// other; setting them up costs two divisions a line, each pixel additions,
// subtractions and comparisons. Widths below 2^31 keep every value in 64 bits.
template <int kBytes>
void ScaleLine(uint8_t* __restrict pDst, int32_t nDstWidth, const uint8_t* __restrict pSrc,
               int32_t nSrcWidth) {
  if (nSrcWidth <= 0 || nDstWidth <= 0) return;
  const int64_t nDst = nDstWidth;
  const int64_t nStep = 2 * static_cast<int64_t>(nSrcWidth) / nDst;
  const int64_t nCarry = 2 * static_cast<int64_t>(nSrcWidth) % nDst;
  SCALEWALK even = StartWalk(static_cast<int64_t>(nSrcWidth) - 1, nDst);
  SCALEWALK odd = StartWalk(2 * static_cast<int64_t>(nSrcWidth) - 1, nDst);
  int64_t t = 0;
  for (; t + 2 <= nDst; t += 2) {
    std::memcpy(pDst + t * kBytes, pSrc + even.j * kBytes, kBytes);
    std::memcpy(pDst + (t + 1) * kBytes, pSrc + odd.j * kBytes, kBytes);
    StepWalk(&even, nStep, nCarry, nDst);
    StepWalk(&odd, nStep, nCarry, nDst);
  }
  if (t < nDst) std::memcpy(pDst + t * kBytes, pSrc + even.j * kBytes, kBytes);
}

}  // namespace

void ScaleLine8(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc, int32_t nSrcWidth) {
  ScaleLine<1>(pDst, nDstWidth, pSrc, nSrcWidth);
}

void ScaleLine24(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc, int32_t nSrcWidth) {
  ScaleLine<3>(pDst, nDstWidth, pSrc, nSrcWidth);
}

void ScaleLine32(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc, int32_t nSrcWidth) {
  ScaleLine<4>(pDst, nDstWidth, pSrc, nSrcWidth);
}

LINESCALER GetLineScaler(int32_t nDepth) {
  switch (nDepth) {
    case 8:
      return ScaleLine8;
    case 24:
      return ScaleLine24;
    case 32:
      return ScaleLine32;
    default:
      return nullptr;
  }
}
