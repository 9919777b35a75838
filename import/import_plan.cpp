/*
 * Settles the sizes and line counts of an import before rows are produced. CheckImportRequest has
 * to come first, since the later steps do arithmetic on the CTINFO and image sizes that it has
 * checked. The steps that can fail store an error in nError and return null or 0. LINESTEPPER
 * stands apart: StartLineStepper sets it up once, then StepLine is called for each source line in
 * order.
 */
#include "import/import_plan.h"

#include <algorithm>
#include <bit>

#include "block/checked_math.h"
#include "block/fltclipdata.h"

// The record's own sizes agree with each other and every stored line lies
// within the 32-bit offsets pfnSeek takes.
static bool IsConsistentRecord(const CTINFO* pInfo) {
  if (pInfo->nFailedError != 0 || pInfo->nPixelsPerLine <= 0 || pInfo->nLines <= 0) {
    return false;
  }
  if (pInfo->bySeparationMask > 15 ||
      std::popcount(static_cast<unsigned>(pInfo->bySeparationMask)) != pInfo->nSeparations) {
    return false;
  }
  // Each separation's line is padded to an even number of bytes: 5 pixels take 6 bytes, so with
  // four separations cbLine must be 24.
  int64_t nPadded = static_cast<int64_t>(pInfo->nPixelsPerLine) + (pInfo->nPixelsPerLine & 1);
  if (pInfo->nPadded != nPadded || pInfo->cbLine != nPadded * pInfo->nSeparations) {
    return false;
  }
  // bytes: the end of the image data
  int64_t cbEnd = CT_HEADER_SIZE + static_cast<int64_t>(pInfo->nLines) * pInfo->cbLine;
  return FitsInt32(cbEnd);
}

const CTINFO* CheckImportRequest(FLTCLIPDATA* pData) {
  const CTINFO* pInfo = static_cast<const CTINFO*>(pData->pFilterData);
  bool bUsable = pInfo != nullptr && IsConsistentRecord(pInfo);
  if (bUsable) {
    int nDepth = pData->nBitsPerPixel;
    bUsable = nDepth == 8 || nDepth == 24 || nDepth == 32;
  }
  if (bUsable) {
    // Stored lines are columns in a transposed file, so 200 lines of 300 pixels make an image 200
    // wide and 300 high.
    bool bTransposed = (pInfo->byScanDirection & CTSCAN_TRANSPOSED) != 0;
    int32_t nWidth = bTransposed ? pInfo->nLines : pInfo->nPixelsPerLine;
    int32_t nHeight = bTransposed ? pInfo->nPixelsPerLine : pInfo->nLines;
    bUsable = pData->nWidth == nWidth && pData->nHeight == nHeight;
  }
  if (!bUsable) {
    pData->nError = FLTERR_UNSUPPORTED;
    return nullptr;
  }
  return pInfo;
}

RECT ResolveImportRegion(FLTCLIPDATA* pData) {
  RECT rc = pData->rcRegion;
  bool bAllZero = rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
  if (bAllZero || rc.right < rc.left || rc.bottom < rc.top) {
    rc.right = pData->nWidth - 1;
    rc.bottom = pData->nHeight - 1;
    pData->rcRegion = rc;
  }
  rc.left = std::max<int32_t>(rc.left, 0);  // RECT holds LONG on Windows
  rc.top = std::max<int32_t>(rc.top, 0);
  rc.right = std::min<int32_t>(rc.right, pData->nWidth - 1);
  rc.bottom = std::min<int32_t>(rc.bottom, pData->nHeight - 1);
  // A region wholly outside the image has its edges crossed by the clipping: left 200 in an image
  // 100 wide meets right 99.
  if (rc.left > rc.right || rc.top > rc.bottom) {
    rc = RECT{0, 0, 0, 0};
  }
  return rc;
}

// Takes rcRegion as it stands, with both edges inclusive: left 0 and right 99 give 100 pixels.
int GetScaledDestination(FLTCLIPDATA* pData, int32_t* pnDstWidth, int32_t* pnDstHeight) {
  const RECT& rc = pData->rcRegion;
  int64_t nDstWidth = static_cast<int64_t>(rc.right) - rc.left + 1;
  int64_t nDstHeight = static_cast<int64_t>(rc.bottom) - rc.top + 1;
  if (nDstWidth < 1 || nDstHeight < 1 || !FitsInt32(nDstHeight)) {
    pData->nError = FLTERR_UNSUPPORTED;
    return 0;
  }
  if (!FitsInt32(nDstWidth)) {
    // No row of that many pixels can be allocated.
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }
  *pnDstWidth = static_cast<int32_t>(nDstWidth);
  *pnDstHeight = static_cast<int32_t>(nDstHeight);
  return 1;
}

int32_t GetMirrorSkip(const CTINFO* pInfo) {
  return (pInfo->byScanDirection & CTSCAN_PIXELS_REVERSED) != 0 ? (pInfo->nPixelsPerLine & 1) : 0;
}

int GetRowBufferSize(FLTCLIPDATA* pData, int32_t nPixels, int32_t nDepth, int32_t* pcbRow) {
  int64_t cbRow = (static_cast<int64_t>(nPixels) + 1) * nDepth / 8;
  if (nPixels < 0 || nDepth <= 0 || !FitsInt32(cbRow)) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }
  *pcbRow = static_cast<int32_t>(cbRow);
  return 1;
}

void StartLineStepper(LINESTEPPER* pStepper, int32_t nSource, int32_t nDest) {
  pStepper->nSource = nSource;
  pStepper->nDest = nDest;
  pStepper->nAccumulator = std::max<int64_t>(static_cast<int64_t>(nSource) - nDest, 0);
}

// Shrinking 4 lines to 2 starts the accumulator at 2 and gives 1, 0, 1, 0 rows; enlarging 2 lines
// to 5 starts it at 0 and gives 2, 3. The remainder carries over, so with nDest of at least 1 the
// rows add up to exactly nDest, provided every source line is stepped once.
int32_t StepLine(LINESTEPPER* pStepper) {
  if (pStepper->nSource <= 0) return 0;
  pStepper->nAccumulator += pStepper->nDest;
  // One division, not a step per row: a line may give 2^31 - 1 rows.
  const int64_t nRows = pStepper->nAccumulator / pStepper->nSource;
  pStepper->nAccumulator %= pStepper->nSource;
  return static_cast<int32_t>(nRows);
}
