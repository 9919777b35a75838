// Packers: one host row in, one stored line out. Each takes the line (written),
// the row (read only) and the width W in pixels, and writes exactly the line's
// cbLine bytes, pad bytes included, so nothing of an earlier row survives.
// A separation is padded = W rounded up to even bytes; an odd W ends every
// separation with a zero pad byte. Stored samples are 255 minus the ink.
#pragma once

#include <cstdint>

typedef void (*PACKLINEPROC)(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);

// 8-bit, W even: the W bytes (cbLine = W).
void CopyLineEven(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);

// 8-bit, W odd: the W bytes, then a zero pad byte (cbLine = W + 1).
void CopyLinePadded(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);

// 8-bit through a level table: byte x of the line is pbyLevels[row byte x],
// then a zero pad byte when W is odd (cbLine = padded).
void PackGreyLevels(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth, const uint8_t* pbyLevels);

// 32-bit, ink bytes c, m, y, k per pixel; four separations of W bytes (W even)
// or W + 1 bytes (W odd), each sample 255 minus the ink (cbLine = 4 * padded).
void PackCmyk(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);
void PackCmykOdd(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);

// 24-bit, bytes b, g, r per pixel. With mx = max(r, g, b): cyan r + 255 - mx,
// magenta g + 255 - mx, yellow b + 255 - mx, black mx, so the black ink is the
// pixel's whole grey component (cbLine = 4 * padded).
void PackBgrAsCmyk(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);
void PackBgrAsCmykOdd(uint8_t* pLine, const uint8_t* pRow, int32_t nWidth);
