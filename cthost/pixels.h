// Rows between the filter's layouts and the caller's: the filter gives blue,
// green, red; the caller sees red, green, blue, and grey for depth 8.
#pragma once

#include <cstdint>

// nWidth pixels of a filter row at nFilterDepth into a packed row at
// nCallerDepth. 8 from 8 goes through the palette when there is one; 8 from
// 24 is the luma of the colour.
void ConvertImportRow(const uint8_t* pIn, int nFilterDepth, const uint8_t* pPalette, uint8_t* pOut,
                      int nCallerDepth, int32_t nWidth);

// Red and blue exchanged in nWidth three-byte pixels, in place.
void SwapRedBlue(uint8_t* pPixels, int32_t nWidth);

// Rec. 601 luma, rounded: the grey that an RGB image exports as.
inline uint8_t LumaOfRgb(uint8_t byRed, uint8_t byGreen, uint8_t byBlue) {
  return static_cast<uint8_t>((299 * byRed + 587 * byGreen + 114 * byBlue + 500) / 1000);
}
