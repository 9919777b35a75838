/*
 * Reorders rows of three-byte pixels between blue-first and red-first, or reduces them to grey;
 * the pixel loops share one signature so that RunLoop can take each of them.
 */
#include "cthost/pixels.h"

#include <cstring>

#include "block/byte_loops.h"

namespace {

CT_LOOP_BODY void RgbFromBgr(uint8_t* pDst, const uint8_t* pSrc, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    pDst[3 * x] = pSrc[3 * x + 2];
    pDst[3 * x + 1] = pSrc[3 * x + 1];
    pDst[3 * x + 2] = pSrc[3 * x];
  }
}

// Blue comes first in the source, so bytes 0, 0, 255 are pure red and give (299 * 255 + 500) /
// 1000 = 76.
CT_LOOP_BODY void LumaFromBgr(uint8_t* pDst, const uint8_t* pSrc, int32_t n) {
  for (int32_t x = 0; x < n; ++x) pDst[x] = LumaOfRgb(pSrc[3 * x + 2], pSrc[3 * x + 1], pSrc[3 * x]);
}

// Both outer bytes are read before either is written, as the row is its own destination.
CT_LOOP_BODY void SwapRedBlueInPlace(uint8_t* pPixels, const uint8_t*, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t byFirst = pPixels[3 * x];
    const uint8_t byThird = pPixels[3 * x + 2];
    pPixels[3 * x] = byThird;
    pPixels[3 * x + 2] = byFirst;
  }
}

}  // namespace

bool IsIdentityPalette(const uint8_t* pPalette) {
  for (int i = 0; i < 256; ++i) {
    if (pPalette[3 * i] != i || pPalette[3 * i + 1] != i || pPalette[3 * i + 2] != i) return false;
  }
  return true;
}

void ConvertImportRow(const uint8_t* pIn, int nFilterDepth, const uint8_t* pPalette, uint8_t* pOut,
                      int nCallerDepth, int32_t nWidth) {
  // Tested before the palette, so a palette passed with a 24-bit row is ignored.
  if (nCallerDepth == 8 && nFilterDepth == 24) {
    RunLoop<LumaFromBgr>(pOut, pIn, nWidth);
  } else if (nCallerDepth == 8 && pPalette != nullptr) {
    // A palette index; the filter's palette for a grey file is grey.
    for (int32_t x = 0; x < nWidth; ++x) pOut[x] = pPalette[3 * pIn[x]];
  } else if (nCallerDepth == 24) {
    RunLoop<RgbFromBgr>(pOut, pIn, nWidth);
  } else {
    // For 8 from 8 without a palette, nCallerDepth / 8 is 1 and nWidth bytes are copied.
    std::memcpy(pOut, pIn, static_cast<size_t>(nWidth) * (nCallerDepth / 8));
  }
}

void SwapRedBlue(uint8_t* pPixels, int32_t nWidth) { RunLoop<SwapRedBlueInPlace>(pPixels, pPixels, nWidth); }
