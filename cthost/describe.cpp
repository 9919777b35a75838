// The open file's description in words, one "field: value" line each, as
// `ctconv info` and the web page show it.
#include <cstdio>
#include <cstring>
#include <string>

#include "cthost/host_state.h"

namespace {

// Describe builds the text in a fixed order of lines from a filled CTHOST_INFO, using small
// helpers that turn numbers, masks and raw header fields into words. CtHostDescribe is the entry
// point: it checks its arguments, then has the text built in full and measured before a byte
// reaches the caller's buffer. CtHostDescribeScan stands apart because it needs no handle;
// Describe uses it for the scan line.
constexpr double kCentimetresPerInch = 2.54;

// Control bytes escaped, so a header name cannot disturb a terminal.
std::string Printable(const char* pszText, size_t cchMost) {
  // Stops at cchMost or at a zero byte, whichever comes first, so a fixed-size field with no
  // terminator is read no further than its end.
  std::string shown;
  for (size_t i = 0; i < cchMost && pszText[i] != 0; ++i) {
    const unsigned char by = static_cast<unsigned char>(pszText[i]);
    // Bytes from 0x80 up pass through unchanged; the escaped ones are those below 0x20 and 0x7F,
    // so an escape byte comes out as the four characters \x1b.
    if (by >= 0x20 && by != 0x7F) {
      shown.push_back(static_cast<char>(by));
    } else {
      char szEscape[8];
      std::snprintf(szEscape, sizeof szEscape, "\\x%02x", by);
      shown += szEscape;
    }
  }
  return shown;
}

std::string Decimal(double dValue) {
  char szValue[64];
  // Six significant digits, with trailing zeros dropped: 300 prints as 300, and 300 / 2.54 as
  // 118.11.
  std::snprintf(szValue, sizeof szValue, "%.6g", dValue);
  return szValue;
}

std::string Separations(int nMask) {
  static const char* const kNames[] = {"cyan", "magenta", "yellow", "black"};
  std::string text;
  for (int nBit = 0; nBit < 4; ++nBit) {
    // Bit 0 is cyan and bit 3 black, so a mask of 5 gives "cyan yellow". Bits above the fourth are
    // ignored here, though Describe prints the whole mask beside the names.
    if ((nMask & (1 << nBit)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += kNames[nBit];
  }
  return text.empty() ? "none" : text;
}

// A size field's own text, for a physical size that is unusable.
std::string SizeField(const char* pszText, size_t cchMost, int32_t bValid) {
  return "\"" + Printable(pszText, cchMost) + "\"" + (bValid != 0 ? "" : " (not a size)");
}

std::string Describe(const CTHOST_INFO& info) {
  const char* pszUnit = info.nUnits == CTHOST_UNITS_MM ? "mm" : info.nUnits == CTHOST_UNITS_INCH ? "in" : "units";
  std::string text;
  text += "size:          " + std::to_string(info.nWidth) + " x " + std::to_string(info.nHeight) + " pixels, " +
          std::to_string(info.nDepth) + " bits per pixel (" + (info.nDepth == 8 ? "grey" : "colour") + ")\n";
  text += "resolution:    " + Decimal(info.dXPixelsPerInch) + " x " + Decimal(info.dYPixelsPerInch) +
          " pixels per inch (" + Decimal(info.dXPixelsPerInch / kCentimetresPerInch) + " x " +
          Decimal(info.dYPixelsPerInch / kCentimetresPerInch) + " per centimetre)\n";
  text += "compression:   " +
          (info.szCompression[0] != 0 ? Printable(info.szCompression, sizeof info.szCompression) : "(not given)") + "\n";
  text += "name:          \"" + Printable(info.szName, sizeof info.szName) + "\"\n";
  text += "separations:   " + std::to_string(info.nSeparations) + ": " + Separations(info.nSeparationMask) +
          " (mask " + std::to_string(info.nSeparationMask) + ")\n";
  // CtHostDescribeScan returns null outside 0 to 7 and a std::string cannot be built from null, so
  // this line relies on a direction within that range.
  text += "scan:          " + std::string(CtHostDescribeScan(info.nScanDirection)) + " (" +
          std::to_string(info.nScanDirection) + ")\n";
  text += "stored:        " + std::to_string(info.nLines) + " lines of " + std::to_string(info.nPixelsPerLine) +
          " pixels\n";
  text += std::string("units:         ") +
          (info.nUnits == CTHOST_UNITS_MM ? "millimetres" : info.nUnits == CTHOST_UNITS_INCH ? "inches" : "unknown") + "\n";
  // One unusable field is enough to lose the computed size. Both fields are then quoted as the
  // header has them, and the one at fault is marked "(not a size)".
  if (info.bPhysicalValid != 0) {
    text += "physical size: " + Decimal(info.dPhysicalWidth) + " " + pszUnit + " wide, " +
            Decimal(info.dPhysicalHeight) + " " + pszUnit + " high\n";
  } else {
    text += "physical size: " + SizeField(info.szWidthField, sizeof info.szWidthField, info.bWidthFieldValid) +
            " and " + SizeField(info.szHeightField, sizeof info.szHeightField, info.bHeightFieldValid) +
            " in the header's fields\n";
  }
  return text;
}

}  // namespace

extern "C" const char* CtHostDescribeScan(int nScanDirection) {
  static const char* const kWords[] = {
      "stored lines are rows from the top, each from the left",
      "stored lines are rows from the bottom, each from the left",
      "stored lines are rows from the top, each from the right",
      "stored lines are rows from the bottom, each from the right",
      "stored lines are columns from the left, each from the bottom",
      "stored lines are columns from the right, each from the bottom",
      "stored lines are columns from the left, each from the top",
      "stored lines are columns from the right, each from the top",
  };
  // The table is indexed by the flags added together, so its order depends on these values.
  // Direction 5 is transposed (4) plus lines reversed (1): columns from the right, each from the
  // bottom.
  static_assert(CTSCAN_LINES_REVERSED == 1 && CTSCAN_PIXELS_REVERSED == 2 && CTSCAN_TRANSPOSED == 4);
  return nScanDirection >= 0 && nScanDirection < 8 ? kWords[nScanDirection] : nullptr;
}

// A null handle has nowhere to record a failure, so that case returns the bare code; the later
// checks go through Fail.
extern "C" int CtHostDescribe(CTHOST* pHost, char* pszText, size_t cbText) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  if (pszText == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the text buffer is null");
  if (!pHost->file) return Fail(pHost, CTHOST_ERR_STATE, "no file is open");
  return Guarded(pHost, [&] {
    const std::string text = Describe(pHost->file->info);
    // The size leaves out the terminating zero, hence >= and the + 1 below: a text of 200 bytes
    // needs a buffer of 201. On failure the buffer is left untouched and the message gives the
    // size to retry with.
    if (text.size() >= cbText) {
      return Fail(pHost, CTHOST_ERR_ARGUMENT, "the text buffer of " + std::to_string(cbText) +
                                                  " bytes is shorter than the " + std::to_string(text.size() + 1) +
                                                  " the description takes");
    }
    std::memcpy(pszText, text.c_str(), text.size() + 1);
    return Succeed(pHost);
  });
}
