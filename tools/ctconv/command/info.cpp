/*
 * Describes each file through a host handle of its own, prints the result in the chosen style and
 * then puts any failure on standard error. A failure does not stop the run; it only adds to the
 * count returned. A truncated file is opened twice and ends up with both a description and a
 * failure.
 */
#include "tools/ctconv/command/info.h"

#include <cstdio>

#include "tools/ctconv/ct/ct_source.h"
#include "tools/ctconv/ct/host_handle.h"
#include "tools/ctconv/command/info_report.h"
#include "tools/ctconv/image/budget.h"
#include "tools/ctconv/platform/input_file.h"
#include "tools/ctconv/platform/standard_streams.h"

namespace {

// A file cut short still has a header worth showing; the cut is reported
// after it, as the file's failure.
void DescribeFile(const std::string& path, INFOREPORT* pReport) {
  HOSTHANDLE host;
  pReport->failure = CreateHost(&host);
  if (!pReport->failure.Ok()) return;
  INPUTFILE input;
  // Done once, outside the lambda below, because Open may run a second time on the same input.
  if (path == "-") {
    pReport->failure = input.Open(path, kDefaultMemoryBudget);
    if (!pReport->failure.Ok()) return;
  }
  const auto Open = [&] {
    return path == "-" ? OpenCtSource(host.get(), &input) : CtHostOpenPath(host.get(), path.c_str());
  };
  if (Open() != CTHOST_OK) {
    pReport->failure = HostFailure(host.get());
    // The truncation stays in failure even when the second open succeeds, so the file is described
    // and still counted as failed.
    if (pReport->failure.nCode != CTHOST_ERR_TRUNCATED) return;
    CtHostAllowTruncated(host.get(), 1);
    if (Open() != CTHOST_OK) {
      pReport->failure = HostFailure(host.get());
      return;
    }
  }
  char szDescription[CTHOST_DESCRIPTION_SIZE];
  if (CtHostGetInfo(host.get(), &pReport->info) != CTHOST_OK ||
      CtHostDescribe(host.get(), szDescription, sizeof szDescription) != CTHOST_OK) {
    pReport->failure = HostFailure(host.get());
    return;
  }
  pReport->description = szDescription;
  pReport->bDescribed = true;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, INFOSTYLE style) {
  int nFailures = 0;
  for (const std::string& path : files) {
    INFOREPORT report;
    report.path = path;
    report.file = ShownInputName(path);
    DescribeFile(path, &report);
    // JSON gives a line for every file, described or not; the other styles print nothing for a
    // file without a description.
    if (style == INFOSTYLE::JSON) {
      PrintInfoJson(report);
    } else if (report.bDescribed) {
      style == INFOSTYLE::SHORT ? PrintInfoShort(report) : PrintInfoText(report);
    }
    if (!report.failure.Ok()) {
      // Standard output is buffered; flushing it keeps the failure line after the file's
      // description when both go to one place.
      std::fflush(stdout);
      std::fprintf(stderr, "ctconv: %s\n", FormatFailure(report.file, report.failure).c_str());
      ++nFailures;
    }
  }
  return nFailures;
}
