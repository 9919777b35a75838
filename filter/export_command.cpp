// The export command: a grey palette for 8-bit images, then the header and
// the image rows.
#include "ct/ctformat.h"
#include "export/export.h"
#include "filter/commands.h"

namespace {

// Every entry of an 8-bit image's palette must be grey: its three bytes equal.
bool IsGreyPalette(const uint8_t* pPalette) {
  for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
    const uint8_t* pEntry = pPalette + FLT_PALETTE_ENTRY_BYTES * i;
    if (pEntry[2] != pEntry[0] || pEntry[2] != pEntry[1]) return false;
  }
  return true;
}

}  // namespace

int ExportCtFile(FLTCLIPDATA* pData) {
  if (pData->nBitsPerPixel == 8 && (pData->pPalette == nullptr || !IsGreyPalette(pData->pPalette))) {
    pData->nError = FLTERR_BADFORMAT;
    return 0;
  }
  // Only the three depths a CT file can hold, and a size that is one.
  bool bKnownDepth = pData->nBitsPerPixel == 8 || pData->nBitsPerPixel == 24 || pData->nBitsPerPixel == 32;
  if (!bKnownDepth || pData->nWidth < 0 || pData->nHeight < 0) {
    pData->nError = FLTERR_UNSUPPORTED;
    return 0;
  }
  uint8_t header[CT_HEADER_SIZE];
  if (!WriteCtHeader(pData, header)) return 0;
  return ExportCtImage(pData) != 0 ? 1 : 0;
}
