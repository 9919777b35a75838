// Line converters: one stored CT line (its separations, n padded bytes each)
// into n host pixels. Plain functions over caller-owned buffers; with n of 0
// or less they write nothing. Bytes they do not write keep their contents.
// A Mirrored converter writes the pixels right to left (files with
// CTSCAN_PIXELS_REVERSED); "reversed" names only the order of lines.
#pragma once

#include <cstdint>

#include "ct/ctformat.h"

// 8-bit: the first separation's bytes unchanged (a grey file's grey levels).
void CopyLine(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo = nullptr);
void CopyLineMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n,
                      const CTINFO* pInfo = nullptr);

// 24-bit blue, green, red: cyan gives red, magenta green, yellow blue; black
// darkens all three. A colour whose separation is absent gets the black byte,
// or 255 (no ink) in a file without black.
void UnpackBgr(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);
void UnpackBgrMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);

// 32-bit cyan, magenta, yellow, black ink (255 minus the stored byte); bytes
// of absent separations are not written.
void UnpackCmyk(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);
void UnpackCmykMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);

typedef void (*LINECONVERTER)(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);

// The converter for a host depth (8, 24 or 32) and a scan direction; null for
// any other depth. A mirrored converter puts an odd line's pad byte first.
LINECONVERTER GetLineConverter(int32_t nDepth, uint8_t byScanDirection);
