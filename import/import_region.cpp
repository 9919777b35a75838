// Row-order import of the whole image or a region of it, unscaled.
#include "block/flterror.h"
#include "import/converters.h"
#include "import/import.h"
#include "import/import_plan.h"
#include "import/line_buffers.h"
#include "import/stored_line.h"

int ImportRegion(FLTCLIPDATA* pData) {
  const CTINFO* pInfo = CheckImportRequest(pData);
  if (pInfo == nullptr) return 0;
  const RECT rc = ResolveImportRegion(pData);

  const int32_t nDepth = pData->nBitsPerPixel;
  const LINECONVERTER pfnConvert = GetLineConverter(nDepth, pInfo->byScanDirection);
  const int32_t nMirrorSkip = GetMirrorSkip(pInfo);
  // bytes into the converted line; left + skip < padded, so it fits
  const int64_t cbDeliveryOffset = (static_cast<int64_t>(rc.left) + nMirrorSkip) * nDepth / 8;
  const int32_t nRegionWidth = rc.right - rc.left + 1;
  const int32_t nRegionHeight = rc.bottom - rc.top + 1;

  int32_t cbConverted = 0;
  if (!GetRowBufferSize(pData, pInfo->nPadded, nDepth, &cbConverted)) return 0;

  LINEBUFFERS buffers;
  uint8_t* pRaw = TakeRawLine(pData, pInfo, &buffers);
  if (pRaw == nullptr) return 0;
  uint8_t* pConverted = buffers.Take(cbConverted);
  if (pConverted == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }

  const bool bLinesReversed = (pInfo->byScanDirection & CTSCAN_LINES_REVERSED) != 0;
  // Rows are delivered in file order: top row first normally, bottom row
  // first when the first stored line is the image's bottom.
  const int32_t nFirstLine = bLinesReversed ? pInfo->nLines - 1 - rc.bottom : rc.top;
  for (int32_t k = 0; k < nRegionHeight; ++k) {
    if (!ReadStoredLine(pData, pInfo, nFirstLine + k, pRaw)) return 0;
    pfnConvert(pConverted, pRaw, pInfo->nPadded, pInfo);
    const int32_t nRow = bLinesReversed ? k : nRegionHeight - 1 - k;
    if (!pData->pfnPutRows(pConverted + cbDeliveryOffset, nRow, 0, 1, nRegionWidth,
                           pInfo->nPadded, MulDiv(k, 100, nRegionHeight), pData->pUserData)) {
      StoreCallbackError(pData);
      return 0;
    }
  }
  return 1;
}
