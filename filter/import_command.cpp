// The import command: open, announce, then the one driver for the file.
#include "block/flterror.h"
#include "ct/ctformat.h"
#include "filter/commands.h"
#include "import/import.h"

int ImportCtFile(FLTCLIPDATA* pData) {
  if (!OpenCtFile(pData)) {
    pData->nError = FLTERR_UNSUPPORTED;
    return 0;
  }
  // The announcement: the block in place of the pixels, no rows yet.
  if (pData->pfnPutRows(pData, 0, 0, 0, 0, 0, 0, pData->pUserData) == 0) {
    StoreCallbackError(pData);
    return 0;
  }
  const CTINFO* pInfo = static_cast<const CTINFO*>(pData->pFilterData);
  bool bScaled = (pData->dwFlags & FLTF_SCALED_IMPORT_MASK) != 0;
  bool bTransposed = (pInfo->byScanDirection & CTSCAN_TRANSPOSED) != 0;
  // A driver reports through nError; its return value adds nothing.
  if (bTransposed) {
    bScaled ? ImportTransposedScaled(pData) : ImportTransposedRegion(pData);
  } else {
    bScaled ? ImportScaled(pData) : ImportRegion(pData);
  }
  return pData->nError == 0 ? 1 : 0;
}
