/*
 * Reads the fields of a CT header for display and works out the file length they imply.
 * ReadHeaderView copies the values out without judging them; ExpectedCtFileSize then relies on the
 * view alone, while the Describe functions put single flag bytes into words. ParseCtRealText is
 * the separate step that decides whether a size text is a number.
 */
#include "tools/ctconv/ct_header_view.h"

#include <cctype>
#include <cstdlib>

#include "ct/ctformat.h"

namespace {

// atol's reading of a 12-byte field, in 64 bits so no field overflows.
int64_t ParseIntegerField(const uint8_t* pField) {
  int i = 0;
  while (i < CT_INTEGER_SIZE && std::isspace(pField[i])) ++i;
  bool bNegative = false;
  if (i < CT_INTEGER_SIZE && (pField[i] == '+' || pField[i] == '-')) {
    bNegative = pField[i] == '-';
    ++i;
  }
  int64_t nValue = 0;
  // Stops at the first byte that is no digit: "120x" gives 120, and a field without digits gives
  // 0.
  for (; i < CT_INTEGER_SIZE && std::isdigit(pField[i]); ++i) nValue = nValue * 10 + (pField[i] - '0');
  return bNegative ? -nValue : nValue;
}

std::string TextField(const uint8_t* pField, int cbField) {
  std::string text;
  // A field that fills its whole width has no zero at the end, so the width bounds the loop.
  for (int i = 0; i < cbField && pField[i] != 0; ++i) text.push_back(static_cast<char>(pField[i]));
  return text;
}

}  // namespace

bool ReadHeaderView(const uint8_t* pBytes, uint64_t cbBytes, CTHEADERVIEW* pView) {
  // The reads below depend on this one length check; on false the view is left untouched.
  if (pBytes == nullptr || cbBytes < CT_HEADER_SIZE) return false;
  pView->name = TextField(pBytes, CT_NAME_SIZE);
  pView->byUnits = pBytes[CT_OFFSET_UNITS];
  pView->nSeparations = pBytes[CT_OFFSET_SEPARATIONS];
  pView->bySeparationMask = pBytes[CT_OFFSET_MASK];
  pView->heightText = TextField(pBytes + CT_OFFSET_HEIGHT, CT_REAL_SIZE);
  pView->widthText = TextField(pBytes + CT_OFFSET_WIDTH, CT_REAL_SIZE);
  pView->nLines = ParseIntegerField(pBytes + CT_OFFSET_LINES);
  pView->nPixelsPerLine = ParseIntegerField(pBytes + CT_OFFSET_PIXELS);
  pView->byScanDirection = pBytes[CT_OFFSET_SCAN];
  return true;
}

int64_t ExpectedCtFileSize(const CTHEADERVIEW& view) {
  // A field holds up to twelve digits, so the product may not fit in 64 bits.
  if (view.nLines < 0 || view.nPixelsPerLine < 0) return -1;
  // Each separation's line is padded to an even length: 101 pixels take 102 bytes, so 4
  // separations and 10 lines make 4080 bytes plus the header.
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
    // Bit 0 is cyan and bit 3 black, so a mask of 9 gives "cyan black"; higher bits are ignored.
    if ((bySeparationMask & (1 << nBit)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += kNames[nBit];
  }
  return text.empty() ? "none" : text;
}

std::string DescribeScanDirection(uint8_t byScanDirection) {
  const bool bLinesReversed = (byScanDirection & CTSCAN_LINES_REVERSED) != 0;
  const bool bPixelsReversed = (byScanDirection & CTSCAN_PIXELS_REVERSED) != 0;
  // For columns a clear pixel bit means from the bottom, so the reversed order starts at the top.
  if ((byScanDirection & CTSCAN_TRANSPOSED) != 0) {
    return std::string("stored lines are columns from the ") + (bLinesReversed ? "right" : "left") +
           ", each from the " + (bPixelsReversed ? "top" : "bottom");
  }
  return std::string("stored lines are rows from the ") + (bLinesReversed ? "bottom" : "top") +
         ", each from the " + (bPixelsReversed ? "right" : "left");
}

bool ParseCtRealText(const std::string& text, double* pdValue) {
  if (text.empty()) return false;
  char* pEnd = nullptr;
  const double dValue = std::strtod(text.c_str(), &pEnd);
  // The number must reach the end of the text: "12.5" passes, "12.5 mm" does not, and *pdValue
  // then keeps its old value.
  if (pEnd == text.c_str() || *pEnd != 0) return false;
  *pdValue = dValue;
  return true;
}
