/*
 * Rearranges one row of pixels at a time. The caller's depth, and for 8 bits the filter's too,
 * decides between luma, palette look-up, byte reversal and plain copy.
 */
#include "cthost/pixels.h"

#include <cstring>

void ConvertImportRow(const uint8_t* pIn, int nFilterDepth, const uint8_t* pPalette, uint8_t* pOut,
                      int nCallerDepth, int32_t nWidth) {
  if (nCallerDepth == 8 && nFilterDepth == 24) {
    for (int32_t x = 0; x < nWidth; ++x) {
      pOut[x] = LumaOfRgb(pIn[3 * x + 2], pIn[3 * x + 1], pIn[3 * x]);
    }
  } else if (nCallerDepth == 8) {
    // A palette index; the filter's palette for a grey file is grey.
    for (int32_t x = 0; x < nWidth; ++x) {
      // Entries are three bytes long, so index 5 reads byte 15. One component is enough because a
      // grey entry has all three equal.
      pOut[x] = pPalette != nullptr ? pPalette[3 * pIn[x]] : pIn[x];
    }
  } else if (nCallerDepth == 24) {
    for (int32_t x = 0; x < nWidth; ++x) {
      pOut[3 * x] = pIn[3 * x + 2];
      pOut[3 * x + 1] = pIn[3 * x + 1];
      pOut[3 * x + 2] = pIn[3 * x];
    }
  } else {
    // Any other depth is copied unchanged at four bytes a pixel.
    std::memcpy(pOut, pIn, static_cast<size_t>(nWidth) * 4);
  }
}

void SwapRedBlue(uint8_t* pPixels, int32_t nWidth) {
  for (int32_t x = 0; x < nWidth; ++x) {
    const uint8_t byRed = pPixels[3 * x];
    pPixels[3 * x] = pPixels[3 * x + 2];
    pPixels[3 * x + 2] = byRed;
  }
}
