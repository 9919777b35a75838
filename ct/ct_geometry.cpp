// The sizes of a CT image's data and of the buffers import takes for it.
#include "block/checked_math.h"
#include "ct/ctformat.h"

// Import converts lines and builds rows at up to 32 bits per pixel.
constexpr int64_t kWidestBitsPerPixel = 32;

// Bytes of a host row of nPixels at nBitsPerPixel, raised to a multiple of 4.
static int64_t HostRowBytes(int64_t nPixels, int64_t nBitsPerPixel) {
  return ((nPixels * nBitsPerPixel + 7) / 8 + 3) / 4 * 4;
}

// Every operand is a positive 32-bit value, so no 64-bit step can overflow;
// the cbImage product only because the host-row check before it bounds the row.
int MeasureCtImage(CTINFO* pInfo, int nSeparations, int32_t nHostWidth, int32_t nHostHeight,
                   int nBitsPerPixel) {
  const int64_t nWidth = nHostWidth;  // every step below in 64 bits
  const int64_t nHeight = nHostHeight;
  const int64_t nLines = pInfo->nLines;
  const int64_t nPixelsPerLine = pInfo->nPixelsPerLine;
  if (nLines <= 0) return CTRULE_LINES;
  if (nPixelsPerLine <= 0) return CTRULE_PIXELS;
  if (nWidth <= 0 || nHeight <= 0) return CTRULE_ADDRESS;
  const int64_t nPadded = nPixelsPerLine + (nPixelsPerLine & 1);
  if (!FitsInt32(nPadded)) return CTRULE_ADDRESS;
  const int64_t cbLine = int64_t{nSeparations} * nPadded;
  if (!FitsInt32(cbLine)) return CTRULE_ADDRESS;
  if (!FitsInt32((nPadded + 1) * kWidestBitsPerPixel / 8)) return CTRULE_ADDRESS;  // a converted line
  if (!FitsInt32((nWidth + 1) * kWidestBitsPerPixel / 8)) return CTRULE_ADDRESS;   // a host row
  if (!FitsInt32(CT_HEADER_SIZE + nLines * cbLine)) return CTRULE_ADDRESS;  // end of the image data
  const int64_t cbImage = HostRowBytes(nWidth, nBitsPerPixel) * nHeight;
  if (!FitsInt32(cbImage) || cbImage == 0) return CTRULE_ADDRESS;
  pInfo->nPadded = static_cast<int32_t>(nPadded);
  pInfo->cbLine = static_cast<int32_t>(cbLine);
  pInfo->cbImage = static_cast<int32_t>(cbImage);
  return CTRULE_NONE;
}
