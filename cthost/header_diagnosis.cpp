/*
 * Puts into words why a CT header is unacceptable, and works out how long its file should be.
 * DiagnoseCtHeader stops at the first broken rule, so the order of its tests decides which
 * sentence the user sees. ExpectedCtFileSize reads the fields independently and with looser
 * limits: zero lines are refused by the first but give a bare header's size in the second. Both
 * read at fixed offsets, so pHeader must point to a complete header.
 */
#include "cthost/header_diagnosis.h"

#include <bit>

#include "ct/ctformat.h"

namespace {

// Keeps printable ASCII and writes other bytes as hex, so a line feed shows as \x0a and a damaged
// field cannot break up the message.
std::string FieldText(const uint8_t* pField, int cbField) {
  std::string text;
  for (int i = 0; i < cbField; ++i) {
    const uint8_t by = pField[i];
    if (by >= 0x20 && by < 0x7F) {
      text.push_back(static_cast<char>(by));
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text.push_back(kHex[by >> 4]);
      text.push_back(kHex[by & 15]);
    }
  }
  return text;
}

std::string Number(int64_t nValue) { return std::to_string(nValue); }

}  // namespace

std::string DiagnoseCtHeader(const uint8_t* pHeader) {
  if (pHeader[CT_OFFSET_MARK] != 'C' || pHeader[CT_OFFSET_MARK + 1] != 'T') {
    return "the file-type mark at byte 80 is \"" + FieldText(pHeader + CT_OFFSET_MARK, 2) +
           "\", not \"CT\": not a CT file";
  }
  const uint8_t byUnits = pHeader[CT_OFFSET_UNITS];
  const uint8_t nSeparations = pHeader[CT_OFFSET_SEPARATIONS];
  const uint8_t byMask = pHeader[CT_OFFSET_MASK];
  const uint8_t byScan = pHeader[CT_OFFSET_SCAN];
  if (byUnits > CTUNITS_INCH) {
    return "the units byte " + Number(byUnits) + " is neither 0 (millimetres) nor 1 (inches)";
  }
  if (byMask > (CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K)) {
    return "the separation mask " + Number(byMask) + " has bits beyond the four separations (1 to 15)";
  }
  if (byScan > 7) return "the scan direction " + Number(byScan) + " is not one of 0 to 7";
  if (nSeparations > 4) return "the separation count " + Number(nSeparations) + " is more than 4";
  const int nMaskBits = std::popcount(static_cast<unsigned>(byMask));
  // A mask of 5 has two bits set, so a separation count of 3 is reported as not matching the
  // mask's 2 bits.
  if (nMaskBits != nSeparations) {
    return "the separation count " + Number(nSeparations) + " does not match the mask's " +
           Number(nMaskBits) + (nMaskBits == 1 ? " bit" : " bits");
  }
  CTINFO info{};
  if (!ParseCtInteger(pHeader + CT_OFFSET_PIXELS, &info.nPixelsPerLine)) {
    return "the pixels per line \"" + FieldText(pHeader + CT_OFFSET_PIXELS, CT_INTEGER_SIZE) +
           "\" do not fit in 32 bits";
  }
  if (!ParseCtInteger(pHeader + CT_OFFSET_LINES, &info.nLines)) {
    return "the line count \"" + FieldText(pHeader + CT_OFFSET_LINES, CT_INTEGER_SIZE) +
           "\" does not fit in 32 bits";
  }
  if (info.nLines <= 0) return "the line count " + Number(info.nLines) + " is not positive";
  if (info.nPixelsPerLine <= 0) {
    return "the pixels per line " + Number(info.nPixelsPerLine) + " are not positive";
  }
  const bool bTransposed = (byScan & CTSCAN_TRANSPOSED) != 0;
  // In a transposed file each stored line is a column of the image: 300 lines of 200 pixels make
  // an image 300 wide and 200 high.
  const int32_t nWidth = bTransposed ? info.nLines : info.nPixelsPerLine;
  const int32_t nHeight = bTransposed ? info.nPixelsPerLine : info.nLines;
  // A lone K separation is measured as 8-bit grey; every other combination is measured at 32 bits
  // per pixel.
  const bool bGrey = nSeparations == 1 && (byMask & CTSEP_K) != 0;
  if (!MeasureCtImage(&info, nSeparations, nWidth, nHeight, bGrey ? 8 : 32)) {
    return Number(info.nLines) + " lines of " + Number(info.nPixelsPerLine) +
           " pixels are more than the filter can address (its data and image must stay below 2 GiB)";
  }
  return {};
}

// Three lines of 5 pixels in 4 separations are padded to 6 pixels, giving 24 bytes a line, 72 of
// data and 2120 with the header.
int64_t ExpectedCtFileSize(const uint8_t* pHeader) {
  int32_t nLines = 0;
  int32_t nPixelsPerLine = 0;
  // The limit of 4 separations also keeps the line size small enough to compute in 64 bits without
  // a check.
  if (!ParseCtInteger(pHeader + CT_OFFSET_LINES, &nLines) ||
      !ParseCtInteger(pHeader + CT_OFFSET_PIXELS, &nPixelsPerLine) || nLines < 0 ||
      nPixelsPerLine < 0 || pHeader[CT_OFFSET_SEPARATIONS] > 4) {
    return -1;
  }
  // A line of at most 4 separations below 2^34 bytes; the lines' product
  // may pass 63 bits.
  const int64_t cbLine =
      (int64_t{nPixelsPerLine} + (nPixelsPerLine & 1)) * pHeader[CT_OFFSET_SEPARATIONS];
  int64_t cbData = 0;
  int64_t cbFile = 0;
  // The sum is evaluated only if the product fitted, so cbFile is never built on a wrapped value.
  if (__builtin_mul_overflow(cbLine, int64_t{nLines}, &cbData) ||
      __builtin_add_overflow(cbData, int64_t{CT_HEADER_SIZE}, &cbFile)) {
    return -1;
  }
  return cbFile;
}
