#include <cstdint>

#include "block/checked_math.h"
#include "block/flterror.h"
#include "block/memory.h"
#include "export/export.h"
#include "export/packers.h"

namespace {

// What one export needs, every size checked to fit a signed 32-bit value.
struct EXPORTPLAN {
  int32_t cbLine;        // bytes of one stored line and of every row's pfnWrite
  int32_t cbLineBuffer;  // cbLine + 1: the last byte is never written or sent
  int32_t cbRow;         // bytes of one host row as pfnGetRow delivers it
  PACKLINEPROC pfnPack;
  const uint8_t* pbyLevels;  // 8-bit: index to grey level, null when they are equal
};

// A host row of nBytes bytes raised to a multiple of 4.
bool RowSize(int64_t nBytes, int32_t* pcbRow) {
  int32_t cbRaised = 0;
  if (!AddInt32(nBytes, 3, &cbRaised)) return false;
  *pcbRow = cbRaised & ~3;
  return true;
}

// Entry i's first byte is the grey level of index i; the ramp maps every
// index to itself, so its lines are plain copies.
bool IsRampPalette(const uint8_t* pPalette) {
  bool bRamp = true;
  for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
    bRamp &= pPalette[FLT_PALETTE_ENTRY_BYTES * i] == i;
  }
  return bRamp;
}

// Fills the zeroed plan: 0, or the error code for an image this writer cannot take.
int PlanExport(const FLTCLIPDATA* pData, uint8_t* pbyLevels, EXPORTPLAN* pPlan) {
  const int32_t nWidth = pData->nWidth;
  const bool bOdd = (nWidth & 1) != 0;
  if (nWidth < 0 || pData->nHeight < 0) return FLTERR_UNSUPPORTED;

  int32_t nPadded = 0;  // bytes of one separation: the width rounded up to even
  if (!AddInt32(nWidth, nWidth & 1, &nPadded)) return FLTERR_NOMEMORY;

  bool bSized = false;
  switch (pData->nBitsPerPixel) {
    case 8:
      if (pData->pPalette == nullptr) return FLTERR_BADFORMAT;
      pPlan->pfnPack = bOdd ? CopyLinePadded : CopyLineEven;
      if (!IsRampPalette(pData->pPalette)) {
        for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
          pbyLevels[i] = pData->pPalette[FLT_PALETTE_ENTRY_BYTES * i];
        }
        pPlan->pbyLevels = pbyLevels;
      }
      bSized = RowSize(nWidth, &pPlan->cbRow);
      pPlan->cbLine = nPadded;
      break;
    case 24:
      pPlan->pfnPack = bOdd ? PackBgrAsCmykOdd : PackBgrAsCmyk;
      bSized = RowSize(3 * static_cast<int64_t>(nWidth), &pPlan->cbRow) &&
               MulInt32(4, nPadded, &pPlan->cbLine);
      break;
    case 32:
      pPlan->pfnPack = bOdd ? PackCmykOdd : PackCmyk;
      bSized = MulInt32(4, nWidth, &pPlan->cbRow) && MulInt32(4, nPadded, &pPlan->cbLine);
      break;
    default:
      return FLTERR_UNSUPPORTED;  // no packer: the stored line has no defined contents
  }
  // A line or row too long for the host's 32-bit counts is memory we cannot take.
  if (!bSized || !AddInt32(pPlan->cbLine, 1, &pPlan->cbLineBuffer)) return FLTERR_NOMEMORY;
  return 0;
}

}  // namespace

int ExportCtImage(FLTCLIPDATA* pData) {
  uint8_t abyLevels[FLT_PALETTE_ENTRIES];
  EXPORTPLAN plan{};
  int nPlanError = PlanExport(pData, abyLevels, &plan);
  if (nPlanError != 0) {
    pData->nError = nPlanError;
    return 0;
  }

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
    if (plan.pbyLevels != nullptr) {
      PackGreyLevels(pLine, pRow, nWidth, plan.pbyLevels);
    } else {
      plan.pfnPack(pLine, pRow, nWidth);
    }
    if (pData->pfnWrite(pData, pLine, plan.cbLine, MulDiv(i, 100, nHeight)) == 0) {
      StoreCallbackError(pData);
      nResult = 0;
      break;
    }
  }

  ReleaseBlock(pRow);
  ReleaseBlock(pLine);
  return nResult;
}
