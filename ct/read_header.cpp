// Reading and checking a CT header, and describing its image in the block.
#include <cstring>

#include "block/memory.h"
#include "ct/ctformat.h"

// A failed record stays attached, marked with its code, so nothing decodes from it.
static int FailCtHeader(FLTCLIPDATA* pData, CTINFO* pInfo, int nError) {
  pInfo->nFailedError = nError;
  pData->nError = nError;
  return 0;
}

static uint8_t* CreateGreyPalette() {
  uint8_t* pPalette =
      static_cast<uint8_t*>(AllocZeroed(FLT_PALETTE_ENTRIES * FLT_PALETTE_ENTRY_BYTES));
  if (pPalette == nullptr) return nullptr;
  for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
    std::memset(pPalette + i * FLT_PALETTE_ENTRY_BYTES, i, FLT_PALETTE_ENTRY_BYTES);
  }
  return pPalette;
}

int ReadCtHeader(FLTCLIPDATA* pData) {
  CTINFO* pInfo = static_cast<CTINFO*>(AllocZeroed(sizeof(CTINFO)));
  if (pInfo == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return 0;
  }
  pData->pFilterData = pInfo;

  // Zeroed first, so a short read can never expose stale bytes.
  uint8_t header[CT_HEADER_SIZE] = {};
  if (pData->pfnRead(pData, header, CT_HEADER_SIZE) < CT_HEADER_SIZE) {
    return FailCtHeader(pData, pInfo, FLTERR_BADFORMAT);
  }
  // The verdict is whole before anything is described, so the block shows
  // as much of a refused header as the rules before the refusing one allow.
  CTINFO judged{};
  CTHEADERFAULT fault;
  JudgeCtHeader(header, &judged, &fault);
  if (fault.nRule != CTRULE_NONE && fault.nRule <= CTRULE_LAST_CODED_BYTE) {
    return FailCtHeader(pData, pInfo, fault.nError);
  }

  const uint8_t nSeparations = header[CT_OFFSET_SEPARATIONS];
  const uint8_t bySeparationMask = header[CT_OFFSET_MASK];
  const uint8_t byScanDirection = header[CT_OFFSET_SCAN];
  const uint8_t byUnits = header[CT_OFFSET_UNITS];

  // Grey only for black alone; every other file opens as ink at 32 bits.
  const bool bGrey = nSeparations == 1 && (bySeparationMask & CTSEP_K) != 0;
  const int nDepth = bGrey ? 8 : 32;
  pData->nBitsPerPixel = nDepth;
  pData->nSourceBitsPerPixel = nDepth;
  pData->nPaletteEntries = bGrey ? FLT_PALETTE_ENTRIES : 0;

  pInfo->nPixelsPerLine = judged.nPixelsPerLine;
  pInfo->nLines = judged.nLines;
  if (fault.nRule != CTRULE_NONE && fault.nRule <= CTRULE_LAST_COUNT_FIELD) {
    return FailCtHeader(pData, pInfo, fault.nError);
  }

  // Lines along the height field, pixels along the width field; a transposed
  // file's lines are image columns, so its two axes swap.
  const int32_t nLineResolution =
      ResolutionFromCtSize(pInfo->nLines, header + CT_OFFSET_HEIGHT, byUnits);
  const int32_t nPixelResolution =
      ResolutionFromCtSize(pInfo->nPixelsPerLine, header + CT_OFFSET_WIDTH, byUnits);
  if ((byScanDirection & CTSCAN_TRANSPOSED) == 0) {
    pData->nWidth = pInfo->nPixelsPerLine;
    pData->nHeight = pInfo->nLines;
    pData->nXResolution = nPixelResolution;
    pData->nYResolution = nLineResolution;
  } else {
    pData->nWidth = pInfo->nLines;
    pData->nHeight = pInfo->nPixelsPerLine;
    pData->nXResolution = nLineResolution;
    pData->nYResolution = nPixelResolution;
  }

  if (bGrey && pData->pPalette == nullptr) {
    pData->pPalette = CreateGreyPalette();
    if (pData->pPalette == nullptr) return FailCtHeader(pData, pInfo, FLTERR_NOMEMORY);
  }

  if (fault.nError != 0) return FailCtHeader(pData, pInfo, fault.nError);
  *pInfo = judged;
  return 1;
}
