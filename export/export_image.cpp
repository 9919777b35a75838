/*
 * Turns the host's rows into stored lines, one at a time, through a row buffer and a line buffer
 * allocated once and reused. The plan supplies both sizes and the packer, so nothing about the
 * image is checked again here.
 */
#include "export/export.h"

#include <cstdint>

#include "block/flterror.h"
#include "block/memory.h"
#include "export/packers.h"

int ExportCtImage(FLTCLIPDATA* pData, const EXPORTPLAN* pPlan) {
  const EXPORTPLAN& plan = *pPlan;
  uint8_t* pLine = static_cast<uint8_t*>(AllocZeroed(static_cast<size_t>(plan.cbLineBuffer)));
  if (pLine == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }
  uint8_t* pRow = static_cast<uint8_t*>(AllocZeroed(static_cast<size_t>(plan.cbRow)));
  if (pRow == nullptr) {
    ReleaseBlock(pLine);
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }

  const int32_t nWidth = pData->nWidth;
  const int32_t nHeight = pData->nHeight;
  int nResult = 1;
  // Host rows count bottom-up; stored line 0 is the top row.
  for (int32_t i = 0; i < nHeight; ++i) {
    pData->pfnGetRow(pRow, 0, nHeight - 1 - i, nWidth, 1, pData);  // result not examined
    if (plan.bLevels) {
      PackGreyLevels(pLine, pRow, nWidth, plan.abyLevels);
    } else {
      plan.pfnPack(pLine, pRow, nWidth);
    }
    // The last argument is the percentage done before this line: 0, 25, 50, 75 for four rows.
    if (pData->pfnWrite(pData, pLine, plan.cbLine, MulDiv(i, 100, nHeight)) == 0) {
      StoreCallbackError(pData);
      nResult = 0;
      break;
    }
  }

  // A refused write leaves the loop by break, so both buffers are released on that path too.
  ReleaseBlock(pRow);
  ReleaseBlock(pLine);
  return nResult;
}
