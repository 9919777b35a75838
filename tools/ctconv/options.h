// The command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ctconv/ct_import.h"
#include "tools/ctconv/formats.h"

struct OPTIONS {
  bool bInfo = false;  // "ctconv info FILE..."
  bool bHelp = false;
  bool bVersion = false;
  bool bForce = false;
  bool bQuiet = false;
  int nJobs = 0;  // 0: one per core
  std::string outputDirectory;
  FORMAT toFormat = FORMAT::UNKNOWN;  // with -o: the format CT inputs become
  IMPORTREQUEST import;
  int nDepth = 0;
  bool bName = false;
  std::string name;
  int32_t nPage = -1;  // --page: the one page (from 0) of the input to export; -1: every page
  std::vector<std::string> files;
};

// False with a message in *pError for a command line that cannot be run.
bool ParseOptions(int argc, char** argv, OPTIONS* pOptions, std::string* pError);

const char* UsageText();
