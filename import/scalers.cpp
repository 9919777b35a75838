#include "import/scalers.h"

#include <cstring>

// Additions, subtractions and comparisons only; the accumulator is 64-bit so
// that it cannot overflow whatever the two widths.
template <int kBytes>
static void ScaleLine(uint8_t* __restrict pDst, int32_t nDstWidth, const uint8_t* __restrict pSrc,
                      int32_t nSrcWidth) {
  if (nSrcWidth <= 0 || nDstWidth <= 0) return;
  int64_t nAccumulator = 0;
  for (int32_t j = 0; j < nSrcWidth; ++j) {
    nAccumulator += nDstWidth;
    while (nAccumulator >= nSrcWidth) {
      nAccumulator -= nSrcWidth;
      std::memcpy(pDst, pSrc, kBytes);
      pDst += kBytes;
    }
    pSrc += kBytes;
  }
}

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
