// ctconv: converts Scitex CT files to and from TIFF, PNG and PNM through the
// filter library, as a host application does.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/native_files.h"
#include "files/temporary_files.h"
#include "tools/ctconv/command/convert.h"
#include "tools/ctconv/command/file_list.h"
#include "tools/ctconv/ct/host_handle.h"
#include "tools/ctconv/command/info.h"
#include "tools/ctconv/command/job_plan.h"
#include "tools/ctconv/command/jobs.h"
#include "tools/ctconv/command/manifest.h"
#include "tools/ctconv/main.h"
#include "tools/ctconv/command/options.h"
#include "tools/ctconv/command/paths.h"
#include "tools/ctconv/platform/output_file.h"
#include "tools/ctconv/platform/temporaries.h"

#ifndef CTCONV_VERSION
#define CTCONV_VERSION "0"
#endif

namespace {

// One line for what is wrong, one for where to look.
int UsageError(const std::string& error) {
  std::fprintf(stderr, "ctconv: %s\ntry 'ctconv --help'\n", error.c_str());
  return 2;
}

// A failure of the run as a whole, before any file: one line, exit 1.
int RunError(const std::string& error) {
  std::fprintf(stderr, "ctconv: %s\n", error.c_str());
  return 1;
}

// --name is the same for every output: a name the header cannot hold is said once.
void WarnOfLongName(const OPTIONS& options) {
  if (!options.bName || options.bQuiet) return;
  const int32_t cbName = CtHostHeaderNameBytes(options.name.c_str());
  if (cbName < 0) {
    std::fprintf(stderr, "ctconv: warning: --name \"%s\" cannot be written in the locale's character set; "
                 "the header's name is left empty\n", options.name.c_str());
  } else if (cbName > CTHOST_NAME_SIZE) {
    std::fprintf(stderr, "ctconv: warning: --name \"%s\" takes %d bytes, and the header keeps the first %d "
                 "(whole characters)\n", options.name.c_str(), static_cast<int>(cbName), CTHOST_NAME_SIZE);
  }
}

// --clean-temporaries DIR: each file removed named with -v, their count unless -q.
int CleanTemporaries(const OPTIONS& options) {
  std::vector<std::string> removed;
  std::string error;
  if (!RemoveLeftTemporaries(options.cleanFolder, &removed, &error)) {
    return RunError(options.cleanFolder + ": cannot look through it: " + error);
  }
  if (options.bVerbose) {
    for (const std::string& path : removed) std::fprintf(stderr, "ctconv: removed %s\n", path.c_str());
  }
  if (!options.bQuiet) {
    std::fprintf(stderr, "ctconv: %s: %zu temporary file%s removed\n", options.cleanFolder.c_str(), removed.size(),
                 removed.size() == 1 ? "" : "s");
  }
  return 0;
}

// Inputs of a batch named as ctconv names its temporary files, which a killed
// run left behind: skipped with a word, never converted as images.
void SkipTemporaries(OPTIONS* pOptions) {
  std::vector<std::string> kept;
  for (const std::string& file : pOptions->files) {
    if (!IsTemporaryName(BaseNameOfPath(file))) {
      kept.push_back(file);
    } else if (!pOptions->bQuiet) {
      std::fprintf(stderr, "ctconv: %s: skipped: a temporary file a run that was stopped left "
                   "(--clean-temporaries removes it)\n", file.c_str());
    }
  }
  pOptions->files.swap(kept);
}

}  // namespace

int CtconvMain(int argc, char** argv) {
  // The filter converts header names with the locale's character set; numbers
  // keep the C locale.
  std::setlocale(LC_CTYPE, "");
  RememberFileMode();
  InstallInterruptCleanup();
#ifndef _WIN32
  // A closed pipe on standard output or error is a write that fails, not the
  // end of the process: the run goes on, and what it leaves is cleaned up as
  // for any failure.
  signal(SIGPIPE, SIG_IGN);
#endif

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

  if (!options.cleanFolder.empty()) return CleanTemporaries(options);

  if (!options.filesFrom.empty() && !ReadFileList(options.filesFrom, options.bNullSeparated, &options.files, &error)) {
    return RunError(error);
  }
  if (!options.outputDirectory.empty()) SkipTemporaries(&options);
  std::vector<JOBSPEC> jobs;
  if (!options.bInfo && !PlanJobs(options, &jobs, &error)) return UsageError(error);
  if (!options.bInfo) std::vector<std::string>().swap(options.files);  // the jobs hold what is needed of a long list

  // The filter once, before any work: a missing one is one line, not one per file.
  HOSTHANDLE host;
  CTCONVSTATUS status = CreateHost(&host);
  if (status.Ok() && CtHostLoadFilter(host.get()) != CTHOST_OK) status = HostFailure(host.get());
  if (!status.Ok()) {
    std::fprintf(stderr, "ctconv: %s\n", FormatFailure("filter", status).c_str());
    return 1;
  }

  if (options.bInfo) return RunInfo(options.files, options.infoStyle) == 0 ? 0 : 1;
  // The profiles once too: one that cannot be used is one line.
  status = ApplyColourOptions(host.get(), options.colour);
  if (!status.Ok()) return RunError(status.detail);
  WarnOfLongName(options);
  if (!options.outputDirectory.empty()) {
    bool bMade = false;
    const int nErrno = MakeDirectoryPath(options.outputDirectory, &bMade);
    if (nErrno != 0) return RunError(options.outputDirectory + ": cannot make the output folder: " + std::strerror(nErrno));
    if (bMade && options.bVerbose) std::fprintf(stderr, "ctconv: made the output folder %s\n", options.outputDirectory.c_str());
  }
  MANIFEST manifest;
  if (!options.manifest.empty() && !manifest.Start(options, &jobs, &error)) return RunError(error);
  if (jobs.empty()) return 0;  // a shard with no inputs, or a run resumed when all is done
  return RunJobs(jobs, options, options.manifest.empty() ? nullptr : &manifest) == 0 ? 0 : 1;
}

#ifndef _WIN32
int main(int argc, char** argv) { return CtconvMain(argc, argv); }
#endif
