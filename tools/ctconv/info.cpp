#include "tools/ctconv/info.h"

#include <cstdio>

#include "tools/ctconv/ct_header_view.h"
#include "tools/ctconv/ct_open.h"
#include "tools/ctconv/host_job.h"
#include "tools/ctconv/resolution.h"
#include "tools/ctconv/utf.h"

namespace {

std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const unsigned char by = static_cast<unsigned char>(c);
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

std::string PhysicalSize(const CTSIZEFIELD& field, const char* pszUnit) {
  if (!field.bUsable) return "\"" + Printable(field.text) + "\" (not a size)";
  char szValue[64];
  std::snprintf(szValue, sizeof szValue, "%.6g %s", field.dValue, pszUnit);
  return szValue;
}

CTCONVSTATUS ShowInfo(PFNFILTERENTRY pfnFilterEntry, const std::string& path) {
  MAPPEDFILE input;
  CTCONVSTATUS status = input.Open(path);
  if (!status.Ok()) return status;
  HOSTJOB job;
  job.pInput = &input;
  FILTERSESSION session(pfnFilterEntry, &job);
  status = OpenCtInput(&session, &job);
  // A file cut short still has a header worth showing; the cut is reported
  // after it, as the file's failure.
  if (!status.Ok() && status.nCode != CTCONV_TRUNCATED) return status;
  const FLTCLIPDATA& block = job.block;
  CTHEADERVIEW view;
  ReadHeaderView(input.Data(), input.Size(), &view);

  const char* pszUnit = view.byUnits == CTUNITS_MM ? "mm" : view.byUnits == CTUNITS_INCH ? "in" : "units";
  std::printf("%s:\n", path.c_str());
  std::printf("  size:          %d x %d pixels, %d bits per pixel (%s)\n", block.nWidth,
              block.nHeight, block.nBitsPerPixel, block.nBitsPerPixel == 8 ? "grey" : "colour");
  std::printf("  resolution:    %g x %g pixels per inch (%d x %d per 1000 m)\n",
              PerInchFromCt(block.nXResolution), PerInchFromCt(block.nYResolution),
              block.nXResolution, block.nYResolution);
  const WCHAR* pszText = block.GetCompressionType();
  std::printf("  compression:   %s\n",
              pszText != nullptr ? Printable(Utf8FromUtf16(reinterpret_cast<const char16_t*>(pszText))).c_str() : "(not given)");
  std::printf("  name:          \"%s\"\n", Printable(view.name).c_str());
  std::printf("  separations:   %d: %s (mask %d)\n", view.nSeparations,
              DescribeSeparations(view.bySeparationMask).c_str(), view.bySeparationMask);
  std::printf("  scan:          %s (%d)\n", DescribeScanDirection(view.byScanDirection).c_str(),
              view.byScanDirection);
  std::printf("  stored:        %lld lines of %lld pixels\n", static_cast<long long>(view.nLines),
              static_cast<long long>(view.nPixelsPerLine));
  std::printf("  units:         %s\n", view.byUnits == CTUNITS_MM ? "millimetres" : view.byUnits == CTUNITS_INCH ? "inches" : "unknown");
  std::printf("  physical size: %s wide, %s high\n", PhysicalSize(view.width, pszUnit).c_str(),
              PhysicalSize(view.height, pszUnit).c_str());
  return status;
}

}  // namespace

int RunInfo(PFNFILTERENTRY pfnFilterEntry, const std::vector<std::string>& files) {
  int nFailures = 0;
  for (const std::string& path : files) {
    const CTCONVSTATUS status = ShowInfo(pfnFilterEntry, path);
    if (!status.Ok()) {
      std::fflush(stdout);
      std::fprintf(stderr, "ctconv: %s\n", FormatFailure(path, status).c_str());
      ++nFailures;
    }
  }
  return nFailures;
}
