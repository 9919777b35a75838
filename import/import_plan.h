// What the four import drivers share: the request checks, the region, the
// destination size, the mirror skip, row-buffer sizes and the vertical
// accumulator.
#pragma once

#include <cstdint>

#include "block/fltclipdata.h"
#include "ct/ctformat.h"

// Checks that run before any buffer is allocated: the attached CTINFO passed
// its checks, the host depth is 8, 24 or 32 and the block's nWidth and nHeight
// still match the CTINFO. Returns the CTINFO, or null with FLTERR_UNSUPPORTED
// stored.
const CTINFO* CheckImportRequest(FLTCLIPDATA* pData);

// The region step of the region drivers. An all-zero rectangle, or one with
// right < left or bottom < top, asks for the whole image: right and bottom are
// completed and written back to rcRegion. The result is clipped to the image
// (not written back); no overlap gives (0, 0, 0, 0).
RECT ResolveImportRegion(FLTCLIPDATA* pData);

// The destination of a scaled import from rcRegion's size. 0 with
// FLTERR_UNSUPPORTED when it is less than one pixel wide or high.
int GetScaledDestination(FLTCLIPDATA* pData, int32_t* pnDstWidth, int32_t* pnDstHeight);

// The first image pixel of a converted line: 1 when a mirrored converter put
// an odd line's pad byte in pixel 0, else 0.
int32_t GetMirrorSkip(const CTINFO* pInfo);

// Bytes of a row buffer of nPixels pixels and one spare pixel at nDepth bits:
// ((nPixels + 1) * nDepth) / 8, computed in 64 bits. 0 with FLTERR_NOMEMORY
// stored when it does not fit in a signed 32-bit value.
int GetRowBufferSize(FLTCLIPDATA* pData, int32_t nPixels, int32_t nDepth, int32_t* pcbRow);

// Vertical nearest-neighbour stepping over nSource source lines to nDest
// destination rows, in a type wide enough that it never overflows.
struct LINESTEPPER {
  int64_t nAccumulator;
  int64_t nSource;
  int64_t nDest;
};

// Starts at max(nSource - nDest, 0): a shrink takes the first line of each group.
void StartLineStepper(LINESTEPPER* pStepper, int32_t nSource, int32_t nDest);

// Takes the next source line; returns how many destination rows it gives, 0
// when the line is skipped (and must not be read).
int32_t StepLine(LINESTEPPER* pStepper);
