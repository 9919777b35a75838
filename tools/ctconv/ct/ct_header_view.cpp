#include "tools/ctconv/ct/ct_header_view.h"

#include "ct/ctformat.h"

namespace {

// The filter's reading of a 12-byte integer field; -1 when it is beyond 32 bits.
int64_t IntegerField(const uint8_t* pField) {
  int32_t nValue = 0;
  return ParseCtInteger(pField, &nValue) ? nValue : -1;
}

std::string TextField(const uint8_t* pField, int cbField) {
  std::string text;
  for (int i = 0; i < cbField && pField[i] != 0; ++i) text.push_back(static_cast<char>(pField[i]));
  return text;
}

CTSIZEFIELD SizeField(const uint8_t* pField) {
  CTSIZEFIELD field;
  field.text = TextField(pField, CT_REAL_SIZE);
  field.bUsable = ParseCtReal(pField, &field.dValue) != 0;
  return field;
}

}  // namespace

bool ReadHeaderView(const uint8_t* pBytes, uint64_t cbBytes, CTHEADERVIEW* pView) {
  if (pBytes == nullptr || cbBytes < CT_HEADER_SIZE) return false;
  pView->name = TextField(pBytes, CT_NAME_SIZE);
  pView->byUnits = pBytes[CT_OFFSET_UNITS];
  pView->nSeparations = pBytes[CT_OFFSET_SEPARATIONS];
  pView->bySeparationMask = pBytes[CT_OFFSET_MASK];
  pView->height = SizeField(pBytes + CT_OFFSET_HEIGHT);
  pView->width = SizeField(pBytes + CT_OFFSET_WIDTH);
  pView->nLines = IntegerField(pBytes + CT_OFFSET_LINES);
  pView->nPixelsPerLine = IntegerField(pBytes + CT_OFFSET_PIXELS);
  pView->byScanDirection = pBytes[CT_OFFSET_SCAN];
  return true;
}

int64_t ExpectedCtFileSize(const CTHEADERVIEW& view) {
  if (view.nLines < 0 || view.nPixelsPerLine < 0) return -1;
  const int64_t nPadded = view.nPixelsPerLine + (view.nPixelsPerLine & 1);
  int64_t cbLines = 0;
  int64_t cbData = 0;
  int64_t cbFile = 0;
  if (__builtin_mul_overflow(nPadded, static_cast<int64_t>(view.nSeparations), &cbLines) ||
      __builtin_mul_overflow(cbLines, view.nLines, &cbData) ||
      __builtin_add_overflow(cbData, static_cast<int64_t>(CT_HEADER_SIZE), &cbFile)) {
    return -1;
  }
  return cbFile;
}

std::string DescribeSeparations(uint8_t bySeparationMask) {
  static const char* const kNames[] = {"cyan", "magenta", "yellow", "black"};
  std::string text;
  for (int nBit = 0; nBit < 4; ++nBit) {
    if ((bySeparationMask & (1 << nBit)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += kNames[nBit];
  }
  return text.empty() ? "none" : text;
}

std::string DescribeScanDirection(uint8_t byScanDirection) {
  const bool bLinesReversed = (byScanDirection & CTSCAN_LINES_REVERSED) != 0;
  const bool bPixelsReversed = (byScanDirection & CTSCAN_PIXELS_REVERSED) != 0;
  if ((byScanDirection & CTSCAN_TRANSPOSED) != 0) {
    return std::string("stored lines are columns from the ") + (bLinesReversed ? "right" : "left") +
           ", each from the " + (bPixelsReversed ? "top" : "bottom");
  }
  return std::string("stored lines are rows from the ") + (bLinesReversed ? "bottom" : "top") +
         ", each from the " + (bPixelsReversed ? "right" : "left");
}
