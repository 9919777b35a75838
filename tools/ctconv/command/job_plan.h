// The conversions a command line asks for, settled before any work starts:
// each input's output name and format, no two inputs writing one output, and
// no option given for a side of the conversion that is not there.
#pragma once

#include <string>
#include <vector>

#include "tools/ctconv/image/formats.h"
#include "tools/ctconv/command/options.h"

struct JOBSPEC {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output
  FORMAT outputFormat = FORMAT::UNKNOWN;
  std::vector<std::string> folders;  // --keep-paths: made below the output directory first
};

// False with a one-line reason when the command line cannot be run as given.
bool PlanJobs(const OPTIONS& options, std::vector<JOBSPEC>* pJobs, std::string* pError);
