// Gatherers: build one host row of a transposed file (stored lines are image
// columns) straight from the input, one pfnSeek and one 1-byte pfnRead per
// sample, nothing buffered.
//
// Output pixel i in the separation with index s is read at
//   nBaseOffset + s * nPadded + lambda(i) * nStride
// with lambda(i) = i for the plain gatherers and nWidth - 1 - i for the
// Reversed ones (files with CTSCAN_LINES_REVERSED). Each returns 1, or 0 as
// soon as a sample could not be read; the caller stores the error.
#pragma once

#include <cstdint>

#include "block/fltclipdata.h"

typedef int (*GATHERPROC)(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                          int32_t nPadded, int32_t nBaseOffset);

// 8 bits: the stored byte of separation 0, the grey level.
int GatherGray(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount, int32_t nPadded,
               int32_t nBaseOffset);
int GatherGrayReversed(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                       int32_t nPadded, int32_t nBaseOffset);

// 24 bits, blue, green, red: the values UnpackBgr gives.
int GatherBgr(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount, int32_t nPadded,
              int32_t nBaseOffset);
int GatherBgrReversed(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                      int32_t nPadded, int32_t nBaseOffset);

// 32 bits, cyan, magenta, yellow, black ink: the values UnpackCmyk gives.
int GatherCmyk(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount, int32_t nPadded,
               int32_t nBaseOffset);
int GatherCmykReversed(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                       int32_t nPadded, int32_t nBaseOffset);

// The gatherer for a host depth of 8, 24 or 32 and the file's scan direction;
// null for any other depth.
GATHERPROC GetGatherer(int32_t nDepth, uint8_t byScanDirection);
