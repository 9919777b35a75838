// Rows between the filter's layouts and the caller's: the filter gives blue,
// green, red; the caller sees red, green, blue, and grey for depth 8.
#pragma once

#include <cstdint>

// nWidth pixels of a filter row at nFilterDepth into a packed row at
// nCallerDepth. 8 from 8 goes through the palette when there is one (pass
// null for a palette IsIdentityPalette accepts: the row is then a copy); 8
// from 24 is the luma of the colour.
void ConvertImportRow(const uint8_t* pIn, int nFilterDepth, const uint8_t* pPalette, uint8_t* pOut,
                      int nCallerDepth, int32_t nWidth);

// True when entry i of the 256 red, green, blue entries is (i, i, i).
bool IsIdentityPalette(const uint8_t* pPalette);

// Red and blue exchanged in nWidth three-byte pixels, in place.
void SwapRedBlue(uint8_t* pPixels, int32_t nWidth);

// Rec. 601 luma, rounded: the grey that an RGB image exports as.
// The division by 1000 as a multiply and shift, exact for every sum of three
// samples, so the vectoriser can take it.
inline uint8_t LumaOfRgb(uint8_t byRed, uint8_t byGreen, uint8_t byBlue) {
  const uint32_t nSum = 299u * byRed + 587u * byGreen + 114u * byBlue + 500u;
  return static_cast<uint8_t>((static_cast<uint64_t>(nSum) * 4294968u) >> 32);
}
