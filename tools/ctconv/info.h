// "ctconv info": what the filter's open reports and the header's own fields.
#pragma once

#include <string>
#include <vector>

#include "tools/ctconv/filter_library.h"

// Prints a block per file to standard output and one line per failure to
// standard error; returns the number of files that failed.
int RunInfo(PFNFILTERENTRY pfnFilterEntry, const std::vector<std::string>& files);
