/*
 * Prints a readable block for each CT file and counts the files that failed. Every path gets a
 * host of its own, which opens the file and supplies the info to print; a failure travels back as
 * a status, and the loop reports it and goes on to the next file. Standard output carries the
 * blocks and standard error the failures. A file cut short can have both, its block first and then
 * its failure.
 */
#include "tools/ctconv/info.h"

#include <cstdio>

#include "tools/ctconv/ct_header_view.h"
#include "tools/ctconv/host_handle.h"

namespace {

std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const unsigned char by = static_cast<unsigned char>(c);
    // Control bytes and 0x7F are escaped, so a newline in a name shows as \x0a and cannot break
    // the block's layout. Bytes from 0x80 up pass unchanged, which keeps text in other character
    // sets whole.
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

std::string PhysicalSize(double dValue, const char* pszUnit) {
  char szValue[64];
  // Six significant digits without trailing zeros: 210.0 in millimetres becomes "210 mm".
  std::snprintf(szValue, sizeof szValue, "%.6g %s", dValue, pszUnit);
  return szValue;
}

// The header's own text of its two size fields, for a size that is unusable.
std::string UnusableSizes(CTHOST* pHost) {
  uint8_t header[CTHOST_HEADER_SIZE];
  CTHEADERVIEW view;
  // The size text is a detail of a block already being printed, so a header that cannot be fetched
  // or parsed gives a plain word here, not a failure of the file.
  if (CtHostGetHeader(pHost, header) != CTHOST_OK || !ReadHeaderView(header, sizeof header, &view)) {
    return "unusable";
  }
  const auto Shown = [](const CTSIZEFIELD& field) {
    // Each field is judged alone, so when one of the two is usable the reader sees which one is at
    // fault.
    return "\"" + Printable(field.text) + "\"" + (field.bUsable ? "" : " (not a size)");
  };
  return Shown(view.width) + " and " + Shown(view.height) + " in the header's fields";
}

void PrintInfo(CTHOST* pHost, const std::string& path, const CTHOST_INFO& info) {
  const char* pszUnit = info.nUnits == CTHOST_UNITS_MM ? "mm" : info.nUnits == CTHOST_UNITS_INCH ? "in" : "units";
  std::printf("%s:\n", path.c_str());
  std::printf("  size:          %d x %d pixels, %d bits per pixel (%s)\n", info.nWidth, info.nHeight,
              info.nBitsPerPixel, info.nBitsPerPixel == 8 ? "grey" : "colour");
  std::printf("  resolution:    %g x %g pixels per inch (%d x %d per 1000 m)\n", info.dXPixelsPerInch,
              info.dYPixelsPerInch, info.nXResolution, info.nYResolution);
  std::printf("  compression:   %s\n", info.szCompression[0] != 0 ? Printable(info.szCompression).c_str() : "(not given)");
  std::printf("  name:          \"%s\"\n", Printable(info.szName).c_str());
  // The narrowed bytes serve only the descriptions; the numbers printed beside them are the full
  // values from info.
  const uint8_t byMask = static_cast<uint8_t>(info.nSeparationMask);
  const uint8_t byScan = static_cast<uint8_t>(info.nScanDirection);
  std::printf("  separations:   %d: %s (mask %d)\n", info.nSeparations, DescribeSeparations(byMask).c_str(),
              info.nSeparationMask);
  std::printf("  scan:          %s (%d)\n", DescribeScanDirection(byScan).c_str(), info.nScanDirection);
  std::printf("  stored:        %d lines of %d pixels\n", info.nLines, info.nPixelsPerLine);
  std::printf("  units:         %s\n", info.nUnits == CTHOST_UNITS_MM ? "millimetres" : info.nUnits == CTHOST_UNITS_INCH ? "inches" : "unknown");
  if (info.bPhysicalValid != 0) {
    std::printf("  physical size: %s wide, %s high\n", PhysicalSize(info.dPhysicalWidth, pszUnit).c_str(),
                PhysicalSize(info.dPhysicalHeight, pszUnit).c_str());
  } else {
    // The host is passed along with info for this case: the fields' text is read from the header
    // again.
    std::printf("  physical size: %s\n", UnusableSizes(pHost).c_str());
  }
}

CTCONVSTATUS ShowInfo(const std::string& path) {
  HOSTHANDLE host;
  CTCONVSTATUS status = CreateHost(&host);
  if (!status.Ok()) return status;
  if (CtHostOpenPath(host.get(), path.c_str()) != CTHOST_OK) {
    status = HostFailure(host.get());
    // A file cut short still has a header worth showing; the cut is reported
    // after it, as the file's failure.
    if (status.nCode != CTHOST_ERR_TRUNCATED) return status;
    // status keeps the truncation failure from here on. The second open does not clear it, so the
    // block is printed and the file still counts as failed.
    CtHostAllowTruncated(host.get(), 1);
    if (CtHostOpenPath(host.get(), path.c_str()) != CTHOST_OK) return HostFailure(host.get());
  }
  CTHOST_INFO info{};
  if (CtHostGetInfo(host.get(), &info) != CTHOST_OK) return HostFailure(host.get());
  PrintInfo(host.get(), path, info);
  // Either success or the truncation kept from the first open; other failures have returned above.
  return status;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files) {
  int nFailures = 0;
  for (const std::string& path : files) {
    const CTCONVSTATUS status = ShowInfo(path);
    if (!status.Ok()) {
      // Standard output may be buffered, so it is flushed first to keep a file's block ahead of
      // its failure line when both streams go to the same place.
      std::fflush(stdout);
      std::fprintf(stderr, "ctconv: %s\n", FormatFailure(path, status).c_str());
      ++nFailures;
    }
  }
  return nFailures;
}
