// The command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ctconv/ct/colour_options.h"
#include "tools/ctconv/ct/decode_ct.h"
#include "tools/ctconv/image/budget.h"
#include "tools/ctconv/image/formats.h"
#include "tools/ctconv/command/write_options.h"

enum class INFOSTYLE { TEXT, JSON, SHORT };

// Where an option applies: a conversion that reads a CT file, one that
// writes one, info; OPTSCOPE_BATCH ones only with -o, OPTSCOPE_NAMEDOUTPUT
// ones only to an output file.
enum : int {
  OPTSCOPE_READCT = 1,
  OPTSCOPE_WRITECT = 2,
  OPTSCOPE_INFO = 4,
  OPTSCOPE_BATCH = 8,
  OPTSCOPE_NAMEDOUTPUT = 16,  // not when writing to standard output
  OPTSCOPE_CONVERT = OPTSCOPE_READCT | OPTSCOPE_WRITECT,
  OPTSCOPE_ANY = OPTSCOPE_CONVERT | OPTSCOPE_INFO,
};

struct OPTIONS {
  bool bInfo = false;  // "ctconv info FILE..." (info is the first argument that is no option)
  INFOSTYLE infoStyle = INFOSTYLE::TEXT;
  bool bHelp = false;
  bool bVersion = false;
  bool bForce = false;
  bool bQuiet = false;
  int nJobs = 0;  // 0: one per core
  int nThreads = 0;  // threads per file; 0: the cores shared among the files at once
  uint64_t cbMaxMemory = kDefaultMemoryBudget;  // working memory of one conversion, and standard input held
  std::string outputDirectory;
  bool bKeepPaths = false;  // with -o: each input's folders kept below it
  bool bKeepExtension = false;  // with -o: a.png becomes a.png.ct
  bool bVerbose = false;  // -v: a line per file on standard error
  std::string cleanFolder;  // --clean-temporaries: the command, below this folder
  std::string filesFrom;  // --files-from: more inputs, "-" standard input
  bool bNullSeparated = false;  // -0: its names end in NUL
  int32_t nShard = 1, nShards = 1;  // --shard K/N: only the inputs of shard K, from 1
  std::string manifest;  // --manifest: the JSON Lines record of the run
  bool bResume = false;  // --resume: inputs the manifest shows done are skipped
  FORMAT toFormat = FORMAT::UNKNOWN;  // with -o: the format CT inputs become; else that of "-"
  IMPORTREQUEST import;
  COLOUROPTIONS colour;
  WRITEOPTIONS write;  // its nThreads set per run from nThreads and nJobs
  int nDepth = 0;
  bool bName = false;
  std::string name;
  int32_t nPage = -1;  // --page: the one page (from 0) of the input to export; -1: every page
  std::vector<std::string> files;
  std::vector<int> given;  // the options given, by their place in the option table
};

// False with a one-line message in *pError for a command line that cannot be
// run: an unknown option, a bad value, files missing, or an option that does
// not apply to the command (info's options on a conversion, -o's without it).
bool ParseOptions(int argc, char** argv, OPTIONS* pOptions, std::string* pError);

// For the checks against the conversions planned: an option of options.given
// (its place in the table) applies to a conversion that writes a CT file
// (bWritesCt) or reads one into the output format, to a file or to standard
// output, given the run's other options (a TIFF's --level needs deflate or
// zstd); how messages spell it; and where it applies, in words ("when
// reading a CT file").
bool OptionApplies(int nIndex, const OPTIONS& options, bool bWritesCt, FORMAT output, bool bStandardOutput);
const char* OptionShown(int nIndex);
const char* OptionRequirement(int nIndex);

const char* UsageText();
