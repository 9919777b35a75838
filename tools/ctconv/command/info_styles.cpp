/*
 * Renders one report as a text block, a short line or a JSON object. The text style passes on the
 * host library's own lines, while the other two build their output from the info fields. The text
 * and short printers expect a described report and do not check for it; the JSON printer does
 * check, and gives an error object instead.
 */
#include "tools/ctconv/command/info_report.h"

#include <cstdio>
#include <vector>

#include "tools/ctconv/command/json_line.h"

namespace {

constexpr double kCentimetresPerInch = 2.54;

// Control bytes escaped, so a header name cannot disturb the terminal.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const unsigned char by = static_cast<unsigned char>(c);
    // Compared as unsigned, since a plain char may be negative from 0x80 up and would then fall
    // below 0x20. Those bytes pass unchanged, which keeps UTF-8 names readable; an escape byte
    // 0x1B becomes the four characters \x1b.
    if (by >= 0x20 && by != 0x7F) {
      shown.push_back(c);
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
  // Six significant digits without trailing zeros: 300.0 gives "300" and 118.11023 gives "118.11".
  std::snprintf(szValue, sizeof szValue, "%.6g", dValue);
  return szValue;
}

const char* UnitSymbol(const CTHOST_INFO& info) {
  return info.nUnits == CTHOST_UNITS_MM ? "mm" : info.nUnits == CTHOST_UNITS_INCH ? "in" : "units";
}

// "CMYK", "K": the separations present, by their initials.
std::string InkInitials(int nMask) {
  std::string initials;
  // Bit 0 is cyan and bit 3 black, so a mask of 9 (1 + 8) gives "CK" and 15 gives "CMYK"; higher
  // bits are ignored.
  for (int nBit = 0; nBit < 4; ++nBit) {
    if ((nMask & (1 << nBit)) != 0) initials.push_back("CMYK"[nBit]);
  }
  return initials.empty() ? "none" : initials;
}

// What is missing of a file cut short.
std::string CutText(const CTHOST_INFO& info) {
  return "cut short: " + std::to_string(info.cbFile) + " of " + std::to_string(info.cbExpected) + " bytes";
}

// The failure's words without the file name.
std::string Reason(const CTCONVSTATUS& status) {
  // An empty file name leaves the line starting with ": ", the two characters cut off below. This
  // relies on FormatFailure's layout, so the two must change together.
  const std::string line = FormatFailure("", status);
  return line.substr(2);  // ": " before the reason
}

}  // namespace

void PrintInfoText(const INFOREPORT& report) {
  std::printf("%s:\n", report.file.c_str());
  // The host library's lines, indented under the file's name.
  size_t iStart = 0;
  // A line is printed once its newline is found, so the description's last line needs one as well.
  for (size_t iEnd; (iEnd = report.description.find('\n', iStart)) != std::string::npos; iStart = iEnd + 1) {
    std::printf("  %s\n", report.description.substr(iStart, iEnd - iStart).c_str());
  }
}

void PrintInfoShort(const INFOREPORT& report) {
  const CTHOST_INFO& info = report.info;
  std::string line = report.file + ": " + std::to_string(info.nWidth) + " x " + std::to_string(info.nHeight) + " " +
                     (info.nDepth == 8 ? "grey" : InkInitials(info.nSeparationMask));
  const std::string xPpi = Decimal(info.dXPixelsPerInch);
  const std::string yPpi = Decimal(info.dYPixelsPerInch);
  // The rounded texts are compared, not the doubles, so resolutions that differ only past the
  // sixth digit show as one number.
  line += ", " + (xPpi == yPpi ? xPpi : xPpi + " x " + yPpi) + " ppi";
  line += info.bPhysicalValid != 0 ? ", " + Decimal(info.dPhysicalWidth) + " x " + Decimal(info.dPhysicalHeight) +
                                         " " + UnitSymbol(info)
                                   : ", no usable physical size";
  // Direction 0 is left unsaid; for the others the columns bit picks the word and the whole number
  // follows.
  if (info.nScanDirection != 0) {
    line += std::string(", ") + ((info.nScanDirection & CTHOST_SCAN_BY_COLUMNS) != 0 ? "by columns" : "by rows") + " (scan " +
            std::to_string(info.nScanDirection) + ")";
  }
  line += ", \"" + Printable(info.szName) + "\"";
  // A negative cbFile gives no size to compare, so no cut is claimed; 900 of 1000 expected bytes
  // would be shown as cut short.
  if (info.cbFile >= 0 && info.cbFile < info.cbExpected) line += ", " + CutText(info);
  std::printf("%s\n", line.c_str());
}

void PrintInfoJson(const INFOREPORT& report) {
  JSONLINE json;
  // The path as given, so standard input appears as "-" here and not as "standard input".
  json.Text("file", report.path);
  // The info fields hold only their zero defaults in this case, so the object stops at the file
  // and the error.
  if (!report.bDescribed) {
    json.Text("error", Reason(report.failure));
    std::printf("%s\n", json.Finish().c_str());
    return;
  }
  const CTHOST_INFO& info = report.info;
  json.Text("name", info.szName);
  json.Integer("width", info.nWidth);
  json.Integer("height", info.nHeight);
  json.Integer("bits_per_pixel", info.nDepth);
  json.Integer("separations", info.nSeparations);
  json.Integer("separation_mask", info.nSeparationMask);
  std::vector<std::string> inks;
  static const char* const kInks[] = {"cyan", "magenta", "yellow", "black"};
  for (int nBit = 0; nBit < 4; ++nBit) {
    if ((info.nSeparationMask & (1 << nBit)) != 0) inks.push_back(kInks[nBit]);
  }
  json.Texts("inks", inks);
  json.Integer("scan_direction", info.nScanDirection);
  json.Text("scan", CtHostDescribeScan(info.nScanDirection));
  json.Integer("lines", info.nLines);
  json.Integer("pixels_per_line", info.nPixelsPerLine);
  json.Integer("units_byte", info.nUnits);
  // The raw byte above is given in any case; an unknown unit becomes null, so the key is present
  // in every described object.
  if (info.nUnits == CTHOST_UNITS_MM || info.nUnits == CTHOST_UNITS_INCH) {
    json.Text("units", info.nUnits == CTHOST_UNITS_MM ? "mm" : "in");
  } else {
    json.Null("units");
  }
  json.Text("height_field", info.szHeightField);
  json.Text("width_field", info.szWidthField);
  if (info.bPhysicalValid != 0) {
    json.Number("physical_width", info.dPhysicalWidth);
    json.Number("physical_height", info.dPhysicalHeight);
  } else {
    json.Null("physical_width");
    json.Null("physical_height");
  }
  json.Number("x_ppi", info.dXPixelsPerInch);
  json.Number("y_ppi", info.dYPixelsPerInch);
  // Pixels per inch divided by 2.54: 300 ppi is about 118.11 pixels per centimetre.
  json.Number("x_ppcm", info.dXPixelsPerInch / kCentimetresPerInch);
  json.Number("y_ppcm", info.dYPixelsPerInch / kCentimetresPerInch);
  json.Text("compression", info.szCompression);
  json.Integer("file_bytes", info.cbFile);
  json.Integer("expected_bytes", info.cbExpected);
  // A described report has a failure only when the file is cut short, so the failure alone decides
  // this.
  json.Bool("complete", report.failure.Ok());
  if (!report.failure.Ok()) json.Text("error", Reason(report.failure));
  std::printf("%s\n", json.Finish().c_str());
}
