#include "export/export_plan.h"

#include "block/checked_math.h"

namespace {

// Every entry of an 8-bit image's palette must be grey: its three bytes equal.
bool IsGreyPalette(const uint8_t* pPalette) {
  for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
    const uint8_t* pEntry = pPalette + FLT_PALETTE_ENTRY_BYTES * i;
    if (pEntry[2] != pEntry[0] || pEntry[2] != pEntry[1]) return false;
  }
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

// A host row of cbPixels bytes raised to a multiple of 4.
int64_t RowSize(int64_t cbPixels) { return (cbPixels + 3) & ~int64_t{3}; }

// Fills the zeroed plan: 0, or the error code for an image this writer cannot take.
int PlanImage(const FLTCLIPDATA* pData, EXPORTPLAN* pPlan) {
  const int32_t nWidth = pData->nWidth;
  const bool bOdd = (nWidth & 1) != 0;
  if (pData->nBitsPerPixel == 8 &&
      (pData->pPalette == nullptr || !IsGreyPalette(pData->pPalette))) {
    return FLTERR_BADFORMAT;
  }
  const int64_t nPadded = int64_t{nWidth} + (nWidth & 1);  // bytes of one separation
  int64_t cbRow = 0;
  int64_t cbLine = 0;
  switch (pData->nBitsPerPixel) {
    case 8:
      pPlan->pfnPack = bOdd ? CopyLinePadded : CopyLineEven;
      if (!IsRampPalette(pData->pPalette)) {
        for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
          pPlan->abyLevels[i] = pData->pPalette[FLT_PALETTE_ENTRY_BYTES * i];
        }
        pPlan->bLevels = true;
      }
      cbRow = RowSize(nWidth);
      cbLine = nPadded;
      break;
    case 24:
      pPlan->pfnPack = bOdd ? PackBgrAsCmykOdd : PackBgrAsCmyk;
      cbRow = RowSize(3 * int64_t{nWidth});
      cbLine = 4 * nPadded;
      break;
    case 32:
      pPlan->pfnPack = bOdd ? PackCmykOdd : PackCmyk;
      cbRow = 4 * int64_t{nWidth};
      cbLine = 4 * nPadded;
      break;
    default:
      return FLTERR_UNSUPPORTED;  // only the three depths a CT file can hold
  }
  if (nWidth < 0 || pData->nHeight < 0) return FLTERR_UNSUPPORTED;
  // A line or row too long for the host's 32-bit counts is memory we cannot take.
  if (!FitsInt32(cbRow) || !FitsInt32(cbLine + 1)) return FLTERR_NOMEMORY;
  pPlan->cbRow = static_cast<int32_t>(cbRow);
  pPlan->cbLine = static_cast<int32_t>(cbLine);
  pPlan->cbLineBuffer = static_cast<int32_t>(cbLine + 1);
  return 0;
}

}  // namespace

int PlanCtExport(FLTCLIPDATA* pData, EXPORTPLAN* pPlan) {
  *pPlan = EXPORTPLAN{};
  const int nError = PlanImage(pData, pPlan);
  if (nError != 0) {
    pData->nError = nError;
    return 0;
  }
  return 1;
}
