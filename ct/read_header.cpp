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

// The coded bytes, in the order they are judged: 0 when they pass, else the code.
static int CheckCtHeader(const uint8_t* pHeader) {
  if (pHeader[CT_OFFSET_MARK] != 'C' || pHeader[CT_OFFSET_MARK + 1] != 'T') return FLTERR_BADFORMAT;
  if (pHeader[CT_OFFSET_UNITS] > CTUNITS_INCH) return FLTERR_BADFORMAT;
  if (pHeader[CT_OFFSET_MASK] > (CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K)) return FLTERR_BADFORMAT;
  if (pHeader[CT_OFFSET_SCAN] > 7) return FLTERR_BADFORMAT;  // three direction bits
  if (pHeader[CT_OFFSET_SEPARATIONS] > 4) return FLTERR_UNSUPPORTED;
  if (__builtin_popcount(pHeader[CT_OFFSET_MASK]) != pHeader[CT_OFFSET_SEPARATIONS]) {
    return FLTERR_UNSUPPORTED;
  }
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
  int nCheckError = CheckCtHeader(header);
  if (nCheckError != 0) return FailCtHeader(pData, pInfo, nCheckError);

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

  if (!ParseCtInteger(header + CT_OFFSET_PIXELS, &pInfo->nPixelsPerLine)) {
    return FailCtHeader(pData, pInfo, FLTERR_UNSUPPORTED);
  }
  if (!ParseCtInteger(header + CT_OFFSET_LINES, &pInfo->nLines)) {
    return FailCtHeader(pData, pInfo, FLTERR_UNSUPPORTED);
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

  if (!MeasureCtImage(pInfo, nSeparations, pData->nWidth, pData->nHeight, nDepth)) {
    return FailCtHeader(pData, pInfo, FLTERR_UNSUPPORTED);
  }

  pInfo->nSeparations = nSeparations;
  pInfo->bySeparationMask = bySeparationMask;
  pInfo->byScanDirection = byScanDirection;
  return 1;
}
