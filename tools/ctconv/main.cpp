// ctconv: converts Scitex CT files to and from TIFF, PNG and PNM through the
// filter library, as a host application does.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ctconv/filter_library.h"
#include "tools/ctconv/convert.h"
#include "tools/ctconv/info.h"
#include "tools/ctconv/interrupts.h"
#include "tools/ctconv/jobs.h"
#include "tools/ctconv/main.h"
#include "tools/ctconv/options.h"
#include "tools/ctconv/output_file.h"

#ifndef CTCONV_VERSION
#define CTCONV_VERSION "0"
#endif

int CtconvMain(int argc, char** argv) {
  // The filter converts header names with the locale's character set; numbers
  // keep the C locale.
  std::setlocale(LC_CTYPE, "");
  RememberFileMode();
  InstallInterruptCleanup();

  OPTIONS options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "ctconv: %s\n%s", error.c_str(), UsageText());
    return 2;
  }
  if (options.bHelp) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (options.bVersion) {
    std::printf("ctconv %s\n", CTCONV_VERSION);
    return 0;
  }

  PFNFILTERENTRY pfnFilterEntry = nullptr;
  CTCONVSTATUS status = LoadFilterLibrary(&pfnFilterEntry);
  if (status.Ok()) status = BindFilter(pfnFilterEntry);
  if (!status.Ok()) {
    std::fprintf(stderr, "ctconv: %s\n", FormatFailure("filter", status).c_str());
    return 1;
  }

  if (options.bInfo) return RunInfo(pfnFilterEntry, options.files) == 0 ? 0 : 1;

  std::vector<JOBSPEC> jobs;
  if (options.outputDirectory.empty()) {
    jobs.push_back({options.files[0], options.files[1]});
  } else {
    for (const std::string& input : options.files) {
      jobs.push_back({input, OutputNameFor(input, options)});
    }
  }
  return RunJobs(pfnFilterEntry, jobs, options) == 0 ? 0 : 1;
}

#ifndef _WIN32
int main(int argc, char** argv) { return CtconvMain(argc, argv); }
#endif
