// The command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ctconv/ct_import.h"
#include "tools/ctconv/formats.h"
#include "tools/ctconv/write_options.h"

struct OPTIONS {
  bool bInfo = false;  // "ctconv info FILE..."
  bool bHelp = false;
  bool bVersion = false;
  bool bForce = false;
  bool bQuiet = false;
  int nJobs = 0;  // 0: one per core
  int nThreads = 0;  // threads per file; 0: the cores shared among the files at once
  std::string outputDirectory;
  FORMAT toFormat = FORMAT::UNKNOWN;  // with -o: the format CT inputs become
  IMPORTREQUEST import;
  WRITEOPTIONS write;  // its nThreads set per run from nThreads and nJobs
  int nDepth = 0;
  bool bName = false;
  std::string name;
  int32_t nPage = -1;  // --page: the one page (from 0) of the input to export; -1: every page
  std::vector<std::string> files;
};

// False with a message in *pError for a command line that cannot be run.
bool ParseOptions(int argc, char** argv, OPTIONS* pOptions, std::string* pError);

const char* UsageText();
