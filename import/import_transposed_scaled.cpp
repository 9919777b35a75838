// Scaled import of a transposed file: the whole image resampled to the
// destination size. Positions are taken in file order, each gathered across
// all columns and scaled once, however many rows it gives.
#include <cstring>

#include "block/flterror.h"
#include "import/gatherers.h"
#include "import/import.h"
#include "import/import_plan.h"
#include "import/line_buffers.h"
#include "import/scalers.h"

int ImportTransposedScaled(FLTCLIPDATA* pData) {
  const CTINFO* pInfo = CheckImportRequest(pData);
  if (pInfo == nullptr) return 0;
  int32_t nDstWidth = 0;
  int32_t nDstHeight = 0;
  if (!GetScaledDestination(pData, &nDstWidth, &nDstHeight)) return 0;
  const int32_t nDepth = pData->nBitsPerPixel;
  const int32_t nWidth = pData->nWidth;
  const int32_t nHeight = pData->nHeight;
  const int32_t cbLine = pInfo->cbLine;
  const bool bPixelsReversed = (pInfo->byScanDirection & CTSCAN_PIXELS_REVERSED) != 0;
  const GATHERPROC pfnGather = GetGatherer(nDepth, pInfo->byScanDirection);
  const LINESCALER pfnScale = GetLineScaler(nDepth);

  int32_t cbScaled = 0;
  int32_t cbGathered = 0;
  if (!GetRowBufferSize(pData, nDstWidth, nDepth, &cbScaled) ||
      !GetRowBufferSize(pData, nWidth, nDepth, &cbGathered)) {
    return 0;
  }
  LINEBUFFERS buffers;
  uint8_t* pScaled = buffers.Take(cbScaled);
  uint8_t* pGathered = pScaled == nullptr ? nullptr : buffers.Take(cbGathered);
  if (pGathered == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }

  LINESTEPPER stepper;
  StartLineStepper(&stepper, nHeight, nDstHeight);
  int32_t t = 0;  // rows delivered
  for (int32_t p = 0; p < nHeight; ++p) {
    int32_t nRows = StepLine(&stepper);
    if (nRows == 0) continue;  // gives no row: not read
    std::memset(pGathered, 0, static_cast<size_t>(cbGathered));
    // Every sample of this position lies inside the image data.
    if (!pfnGather(pGathered, pData, cbLine, nWidth, pInfo->nPadded, CT_HEADER_SIZE + p)) {
      pData->nError = FLTERR_READ;
      return 0;
    }
    pfnScale(pScaled, nDstWidth, pGathered, nWidth);
    for (; nRows > 0; --nRows, ++t) {
      // Position 0 is the bottom row, or the top one when positions count from the top.
      const int32_t nRow = bPixelsReversed ? nDstHeight - 1 - t : t;
      if (!pData->pfnPutRows(pScaled, nRow, 0, 1, nDstWidth, cbLine, MulDiv(t, 100, nDstHeight),
                             pData->pUserData)) {
        StoreCallbackError(pData);
        return 0;
      }
    }
  }
  return 1;
}
