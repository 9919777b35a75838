// "ctconv info": what the host library describes of each file.
#pragma once

#include <string>
#include <vector>

#include "tools/ctconv/command/options.h"

// Prints each file in the style to standard output and one line per failure
// to standard error; returns the number of files that failed. "-" is
// standard input.
int RunInfo(const std::vector<std::string>& files, INFOSTYLE style);
