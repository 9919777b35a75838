// Region import of a transposed file: every host row is gathered sample by
// sample across the stored lines of the region's columns.
#include <cstring>

#include "block/checked_math.h"
#include "block/flterror.h"
#include "import/gatherers.h"
#include "import/import.h"
#include "import/import_plan.h"
#include "import/line_buffers.h"

int ImportTransposedRegion(FLTCLIPDATA* pData) {
  const CTINFO* pInfo = CheckImportRequest(pData);
  if (pInfo == nullptr) return 0;
  const RECT rc = ResolveImportRegion(pData);
  const int32_t nDepth = pData->nBitsPerPixel;
  const int32_t nHeight = pData->nHeight;
  const int32_t cbLine = pInfo->cbLine;
  const bool bLinesReversed = (pInfo->byScanDirection & CTSCAN_LINES_REVERSED) != 0;
  const bool bPixelsReversed = (pInfo->byScanDirection & CTSCAN_PIXELS_REVERSED) != 0;
  // The region lies inside the image, so these cannot overflow.
  const int32_t nRegionWidth = rc.right - rc.left + 1;
  const int32_t nRegionHeight = rc.bottom - rc.top + 1;
  const GATHERPROC pfnGather = GetGatherer(nDepth, pInfo->byScanDirection);

  // Stored line of the region's left column, counted as the gatherer counts
  // them: down from nWidth - 1 for reversed lines, so this base may lie before
  // the image data; only the samples formed from it are sought. It rises by 1
  // a row, from the first position read to the last.
  const int64_t nLeftLine = bLinesReversed ? -static_cast<int64_t>(rc.left) : rc.left;
  const int64_t nFirstPosition =
      bPixelsReversed ? rc.top : static_cast<int64_t>(nHeight) - 1 - rc.bottom;
  const int64_t nFirstBase = CT_HEADER_SIZE + nLeftLine * cbLine + nFirstPosition;
  if (!FitsInt32(nFirstBase) || !FitsInt32(nFirstBase + nRegionHeight - 1)) {
    pData->nError = FLTERR_UNSUPPORTED;
    return 0;
  }

  int32_t cbRow = 0;
  if (!GetRowBufferSize(pData, nRegionWidth, nDepth, &cbRow)) return 0;
  LINEBUFFERS buffers;
  uint8_t* pRow = buffers.Take(cbRow);
  if (pRow == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }
  const size_t cbGathered = static_cast<size_t>(static_cast<int64_t>(nRegionWidth) * nDepth / 8);

  for (int32_t k = 0; k < nRegionHeight; ++k) {
    // Positions are read in ascending order: rows from the region's bottom
    // up, or, when positions count from the top, from its top down.
    const int32_t nRow = bPixelsReversed ? nRegionHeight - 1 - k : k;
    std::memset(pRow, 0, cbGathered);
    if (!pfnGather(pRow, pData, cbLine, nRegionWidth, pInfo->nPadded,
                   static_cast<int32_t>(nFirstBase + k))) {
      pData->nError = FLTERR_READ;
      return 0;
    }
    if (!pData->pfnPutRows(pRow, nRow, 0, 1, nRegionWidth, cbLine, MulDiv(k, 100, nRegionHeight),
                           pData->pUserData)) {
      StoreCallbackError(pData);
      return 0;
    }
  }
  return 1;
}
