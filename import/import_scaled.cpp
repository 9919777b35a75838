// Row-order import of the whole image resampled to the size of rcRegion.
#include "block/flterror.h"
#include "import/converters.h"
#include "import/import.h"
#include "import/import_plan.h"
#include "import/line_buffers.h"
#include "import/scalers.h"
#include "import/stored_line.h"

// Reads, converts and scales one stored line at a time, so the buffers do not grow with the image
// height. They are all sized and taken before the first pfnPutRows, so a failure there delivers no
// row.
int ImportScaled(FLTCLIPDATA* pData) {
  const CTINFO* pInfo = CheckImportRequest(pData);
  if (pInfo == nullptr) return 0;
  int32_t nDstWidth = 0;
  int32_t nDstHeight = 0;
  if (!GetScaledDestination(pData, &nDstWidth, &nDstHeight)) return 0;

  const int32_t nDepth = pData->nBitsPerPixel;
  const LINECONVERTER pfnConvert = GetLineConverter(nDepth, pInfo->byScanDirection);
  const LINESCALER pfnScale = GetLineScaler(nDepth);
  const int32_t nMirrorSkip = GetMirrorSkip(pInfo);
  // A mirrored line of 5 pixels at 24 bits has its pad pixel first, so scaling starts 3 bytes in.
  const int32_t cbMirrorSkip = nMirrorSkip * nDepth / 8;

  int32_t cbScaled = 0;
  int32_t cbConverted = 0;
  if (!GetRowBufferSize(pData, nDstWidth, nDepth, &cbScaled)) return 0;
  if (!GetRowBufferSize(pData, pInfo->nPadded, nDepth, &cbConverted)) return 0;

  LINEBUFFERS buffers;
  uint8_t* pRaw = TakeRawLine(pData, pInfo, &buffers);
  if (pRaw == nullptr) return 0;
  uint8_t* pScaled = buffers.Take(cbScaled);
  // Not tried when the first Take fails, so one null test covers both buffers.
  uint8_t* pConverted = pScaled != nullptr ? buffers.Take(cbConverted) : nullptr;
  if (pConverted == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }

  const bool bLinesReversed = (pInfo->byScanDirection & CTSCAN_LINES_REVERSED) != 0;
  LINESTEPPER stepper;
  StartLineStepper(&stepper, pData->nHeight, nDstHeight);
  int32_t t = 0;  // rows delivered
  for (int32_t nLine = 0; nLine < pData->nHeight; ++nLine) {
    int32_t nRows = StepLine(&stepper);
    if (nRows == 0) continue;  // gives no row: never read
    if (!ReadStoredLine(pData, pInfo, nLine, pRaw)) return 0;
    pfnConvert(pConverted, pRaw, pInfo->nPadded, pInfo);
    pfnScale(pScaled, nDstWidth, pConverted + cbMirrorSkip, pData->nWidth);
    // An enlarged line gives several equal rows from a single read. t runs on across lines, since
    // row numbers and progress count delivered rows.
    for (; nRows > 0; --nRows, ++t) {
      // Row 0 is the bottom row: with 10 rows, a file stored top first is delivered as rows 9 down
      // to 0.
      const int32_t nRow = bLinesReversed ? t : nDstHeight - 1 - t;
      if (!pData->pfnPutRows(pScaled, nRow, 0, 1, nDstWidth, cbScaled,
                             MulDiv(t, 100, nDstHeight), pData->pUserData)) {
        StoreCallbackError(pData);
        return 0;
      }
    }
  }
  return 1;
}
