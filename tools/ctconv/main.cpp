// ctconv: converts Scitex CT files to and from TIFF, PNG and PNM through the
// filter library, as a host application does.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ctconv/command/convert.h"
#include "tools/ctconv/ct/host_handle.h"
#include "tools/ctconv/command/info.h"
#include "tools/ctconv/platform/interrupts.h"
#include "tools/ctconv/command/job_plan.h"
#include "tools/ctconv/command/jobs.h"
#include "tools/ctconv/main.h"
#include "tools/ctconv/command/options.h"
#include "tools/ctconv/platform/output_file.h"

#ifndef CTCONV_VERSION
#define CTCONV_VERSION "0"
#endif

namespace {

// One line for what is wrong, one for where to look.
int UsageError(const std::string& error) {
  std::fprintf(stderr, "ctconv: %s\ntry 'ctconv --help'\n", error.c_str());
  return 2;
}

}  // namespace

int CtconvMain(int argc, char** argv) {
  // The filter converts header names with the locale's character set; numbers
  // keep the C locale.
  std::setlocale(LC_CTYPE, "");
  RememberFileMode();
  InstallInterruptCleanup();

  OPTIONS options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return UsageError(error);
  if (options.bHelp) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (options.bVersion) {
    std::printf("ctconv %s\n", CTCONV_VERSION);
    return 0;
  }

  std::vector<JOBSPEC> jobs;
  if (!options.bInfo && !PlanJobs(options, &jobs, &error)) return UsageError(error);

  // The filter once, before any work: a missing one is one line, not one per file.
  HOSTHANDLE host;
  CTCONVSTATUS status = CreateHost(&host);
  if (status.Ok() && CtHostLoadFilter(host.get()) != CTHOST_OK) status = HostFailure(host.get());
  if (!status.Ok()) {
    std::fprintf(stderr, "ctconv: %s\n", FormatFailure("filter", status).c_str());
    return 1;
  }

  if (options.bInfo) return RunInfo(options.files, options.infoStyle) == 0 ? 0 : 1;
  return RunJobs(jobs, options) == 0 ? 0 : 1;
}

#ifndef _WIN32
int main(int argc, char** argv) { return CtconvMain(argc, argv); }
#endif
