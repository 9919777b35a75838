// "ctconv info": what the host library describes of each file.
#pragma once

#include <string>
#include <vector>

// Prints a block per file to standard output and one line per failure to
// standard error; returns the number of files that failed.
int RunInfo(const std::vector<std::string>& files);
