/*
 * Packs one host row into one stored line, turning interleaved pixels into four consecutive
 * separations or copying 8-bit samples. The public functions turn away empty widths, then pass the
 * separation size to a shared loop. For odd widths the colour packers clear the pad bytes
 * afterwards, since the loops write only the pixels.
 */
#include "export/packers.h"

#include <cstring>

#include "block/byte_loops.h"

// The shared bodies take the separation size, so the even and odd packers are
// the same loop; nPadded is W or W + 1.
static inline void PackCmykSeparations(uint8_t* __restrict pLine, const uint8_t* __restrict pRow,
                                       int32_t nWidth, int32_t nPadded) {
  // With a width of 5 and nPadded 6, the separations start at bytes 0, 6, 12 and 18.
  uint8_t* __restrict pCyan = pLine;
  uint8_t* __restrict pMagenta = pLine + nPadded;
  uint8_t* __restrict pYellow = pLine + 2 * static_cast<int64_t>(nPadded);
  uint8_t* __restrict pBlack = pLine + 3 * static_cast<int64_t>(nPadded);
  for (int32_t x = 0; x < nWidth; ++x) {
    const uint8_t* pPixel = pRow + 4 * static_cast<int64_t>(x);
    pCyan[x] = static_cast<uint8_t>(255 - pPixel[0]);
    pMagenta[x] = static_cast<uint8_t>(255 - pPixel[1]);
    pYellow[x] = static_cast<uint8_t>(255 - pPixel[2]);
    pBlack[x] = static_cast<uint8_t>(255 - pPixel[3]);
  }
}

static CT_LOOP_BODY void PackBgrSeparations(uint8_t* __restrict pLine,
                                            const uint8_t* __restrict pRow, int32_t nWidth,
                                            int32_t nPadded) {
  uint8_t* __restrict pCyan = pLine;
  uint8_t* __restrict pMagenta = pLine + nPadded;
  uint8_t* __restrict pYellow = pLine + 2 * static_cast<int64_t>(nPadded);
  uint8_t* __restrict pBlack = pLine + 3 * static_cast<int64_t>(nPadded);
  for (int32_t x = 0; x < nWidth; ++x) {
    const uint8_t* pPixel = pRow + 3 * static_cast<int64_t>(x);
    uint8_t b = pPixel[0];
    uint8_t g = pPixel[1];
    uint8_t r = pPixel[2];
    uint8_t mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    // For r 200, g 100, b 50, mx is 200 and grey 55, so the line gets cyan 255, magenta 155,
    // yellow 105 and black 200. The largest channel always lands on 255, which is no ink, and no
    // sum overflows a byte.
    uint8_t grey = static_cast<uint8_t>(255 - mx);  // black ink; no channel exceeds mx
    pCyan[x] = static_cast<uint8_t>(r + grey);
    pMagenta[x] = static_cast<uint8_t>(g + grey);
    pYellow[x] = static_cast<uint8_t>(b + grey);
    pBlack[x] = mx;
  }
}

// Zero pad byte at the end of each of the four separations of an odd line.
static inline void ClearPadBytes(uint8_t* pLine, int32_t nWidth) {
  // A width of 5 clears bytes 5, 11, 17 and 23.
  int64_t nPadded = static_cast<int64_t>(nWidth) + 1;
  for (int s = 0; s < 4; ++s) pLine[s * nPadded + nWidth] = 0;
}

void CopyLineEven(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  // A negative width cast to size_t would become a huge copy length.
  if (nWidth <= 0) return;
  std::memcpy(pLine, pRow, static_cast<size_t>(nWidth));
}

void CopyLinePadded(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  if (nWidth <= 0) return;
  std::memcpy(pLine, pRow, static_cast<size_t>(nWidth));
  pLine[nWidth] = 0;
}

void PackGreyLevels(uint8_t* __restrict pLine, const uint8_t* __restrict pRow, int32_t nWidth,
                    const uint8_t* __restrict pbyLevels) {
  if (nWidth <= 0) return;
  for (int32_t x = 0; x < nWidth; ++x) pLine[x] = pbyLevels[pRow[x]];
  // One function serves both parities, unlike the copy pair, so the width is tested here. The pad
  // byte is a plain zero and does not go through the level table.
  if (nWidth & 1) pLine[nWidth] = 0;
}

void PackCmyk(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  if (nWidth <= 0) return;
  PackCmykSeparations(pLine, pRow, nWidth, nWidth);
}

void PackCmykOdd(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  if (nWidth <= 0) return;
  PackCmykSeparations(pLine, pRow, nWidth, nWidth + 1);
  ClearPadBytes(pLine, nWidth);
}

// 3-byte pixels: built with byte shuffles too (block/byte_loops.h).
static CT_LOOP_BODY void PackBgrEven(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  PackBgrSeparations(pLine, pRow, nWidth, nWidth);
}

// Fixes the separation size, so that the loop has the three parameters RunLoop is called with.
static CT_LOOP_BODY void PackBgrOdd(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  PackBgrSeparations(pLine, pRow, nWidth, nWidth + 1);
}

void PackBgrAsCmyk(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  if (nWidth <= 0) return;
  RunLoop<PackBgrEven>(pLine, pRow, nWidth);
}

void PackBgrAsCmykOdd(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth) {
  if (nWidth <= 0) return;
  RunLoop<PackBgrOdd>(pLine, pRow, nWidth);
  // Must cover all four separations: the line buffer is reused from row to row, and the loop never
  // writes index nWidth of a separation.
  ClearPadBytes(pLine, nWidth);
}
