// Line scalers: nearest neighbour by an integer accumulator. Destination
// pixel t is source pixel ceil((t + 1) * nSrcWidth / nDstWidth) - 1, so a
// shrink keeps the last pixel of each group. Exactly nDstWidth pixels are
// written; nothing when either width is 0 or less.
#pragma once

#include <cstdint>

void ScaleLine8(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc, int32_t nSrcWidth);
void ScaleLine24(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc, int32_t nSrcWidth);
void ScaleLine32(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc, int32_t nSrcWidth);

typedef void (*LINESCALER)(uint8_t* pDst, int32_t nDstWidth, const uint8_t* pSrc,
                           int32_t nSrcWidth);

// The scaler for a host depth (8, 24 or 32); null for any other depth.
LINESCALER GetLineScaler(int32_t nDepth);
