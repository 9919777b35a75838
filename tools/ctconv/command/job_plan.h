// The conversions a command line asks for, settled before any work starts:
// each input's output name and format, no two inputs writing one output, and
// no option given for a side of the conversion that is not there.
#pragma once

#include <cstdint>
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
// With --shard, the whole list is planned and checked, then only the shard's
// inputs are kept.
bool PlanJobs(const OPTIONS& options, std::vector<JOBSPEC>* pJobs, std::string* pError);

// A 64-bit hash of a name's bytes, the same on every machine.
uint64_t NameHash(const std::string& name);

// The shard (1 to nShards) an input belongs to, by its name as given.
int32_t ShardOfInput(const std::string& input, int32_t nShards);
