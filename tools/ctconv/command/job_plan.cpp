#include "tools/ctconv/command/job_plan.h"

#include <map>

#include "tools/ctconv/command/paths.h"

namespace {

// What a CT input becomes under -o; every other input becomes a CT file.
FORMAT BatchOutputFormat(const std::string& input, const OPTIONS& options) {
  if (FormatFromName(input) != FORMAT::CT) return FORMAT::CT;
  return options.toFormat == FORMAT::UNKNOWN ? FORMAT::TIFF : options.toFormat;
}

bool PlanBatchJob(const std::string& input, const OPTIONS& options, JOBSPEC* pJob, std::string* pError) {
  if (input == "-") {
    *pError = "standard input (-) has no name to write into -o DIR; give IN OUT for it";
    return false;
  }
  pJob->input = input;
  pJob->outputFormat = BatchOutputFormat(input, options);
  std::string folder = options.outputDirectory;
  if (options.bKeepPaths) {
    if (!FolderPartsOfPath(input, &pJob->folders)) {
      *pError = "--keep-paths cannot place " + input + " below " + options.outputDirectory +
                ": its path climbs above where it starts (..)";
      return false;
    }
    for (const std::string& part : pJob->folders) folder += "/" + part;
  }
  pJob->output = folder + "/" + (options.bKeepExtension ? BaseNameOfPath(input) : StemOfPath(input)) +
                 ExtensionOf(pJob->outputFormat);
  return true;
}

// "a", "a and b", "a, b and c"; past kShownNames, "a, b, c and 4 more".
constexpr size_t kShownNames = 3;
std::string JoinNames(const std::vector<std::string>& names) {
  const size_t nShown = names.size() > kShownNames + 1 ? kShownNames : names.size();
  std::string text;
  for (size_t i = 0; i < nShown; ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  if (nShown < names.size()) text += " and " + std::to_string(names.size() - nShown) + " more";
  return text;
}

// Inputs that would write one output, and outputs that are inputs too: the
// first few named in one line, with the count and what keeps them apart.
bool CheckOutputsApart(const std::vector<JOBSPEC>& jobs, const OPTIONS& options, std::string* pError) {
  std::map<std::string, std::vector<size_t>> byOutput;
  std::map<std::string, size_t> inputs;
  for (size_t i = 0; i < jobs.size(); ++i) {
    byOutput[PathKey(jobs[i].output)].push_back(i);
    inputs.emplace(PathKey(jobs[i].input), i);
  }
  std::vector<std::string> clashes;
  bool bFoldersWouldHelp = false, bExtensionsWouldHelp = false;
  for (const auto& [key, sharing] : byOutput) {
    if (sharing.size() > 1) {
      std::vector<std::string> names;
      for (size_t nJob : sharing) names.push_back(jobs[nJob].input);
      const bool bSameInput = PathKey(jobs[sharing[0]].input) == PathKey(jobs[sharing[1]].input);
      clashes.push_back(sharing.size() == 2 && bSameInput
                            ? jobs[sharing[0]].input + " is given twice"
                            : JoinNames(names) + (sharing.size() == 2 ? " would both write " : " would all write ") +
                                  jobs[sharing[0]].output);
      std::vector<std::string> first;
      FolderPartsOfPath(jobs[sharing[0]].input, &first);
      for (size_t nJob : sharing) {
        std::vector<std::string> parts;
        FolderPartsOfPath(jobs[nJob].input, &parts);
        bFoldersWouldHelp = bFoldersWouldHelp || parts != first;
        bExtensionsWouldHelp = bExtensionsWouldHelp || BaseNameOfPath(jobs[nJob].input) !=
                                                           BaseNameOfPath(jobs[sharing[0]].input);
      }
    } else if (inputs.count(key) != 0) {
      clashes.push_back(jobs[sharing[0]].output + ", the output of " + jobs[sharing[0]].input + ", is an input too");
    }
  }
  if (clashes.empty()) return true;
  const size_t nShown = clashes.size() > kShownNames + 1 ? kShownNames : clashes.size();
  std::string text;
  for (size_t i = 0; i < nShown; ++i) text += (i == 0 ? "" : "; ") + clashes[i];
  if (nShown < clashes.size()) text += "; and " + std::to_string(clashes.size() - nShown) + " more clashes";
  if (bFoldersWouldHelp && !options.bKeepPaths) {
    text += " (--keep-paths keeps their folders apart below " + options.outputDirectory + ")";
  } else if (bExtensionsWouldHelp && !options.bKeepExtension) {
    text += " (--keep-ext keeps their extensions in the outputs' names)";
  }
  *pError = text;
  return false;
}

// The format of standard output: --to, or CT for an image named as the input.
bool PlanSingleJob(const OPTIONS& options, JOBSPEC* pJob, std::string* pError) {
  pJob->input = options.files[0];
  pJob->output = options.files[1];
  if (pJob->output != "-") {
    pJob->outputFormat = FormatFromName(pJob->output);
    return true;
  }
  pJob->outputFormat = options.toFormat;
  const FORMAT inputFormat = pJob->input == "-" ? FORMAT::UNKNOWN : FormatFromName(pJob->input);
  if (pJob->outputFormat == FORMAT::UNKNOWN && inputFormat != FORMAT::UNKNOWN && inputFormat != FORMAT::CT) {
    pJob->outputFormat = FORMAT::CT;
  }
  if (pJob->outputFormat == FORMAT::UNKNOWN) {
    *pError = "standard output (-) needs --to FORMAT for what is written there";
    return false;
  }
  if (pJob->outputFormat == FORMAT::TIFF) {
    *pError = "a TIFF cannot be written to standard output: libtiff seeks in the file it writes "
              "(name a file, or --to png, pam, ppm or pgm)";
    return false;
  }
  return true;
}

// An option no conversion of the run uses: in a batch it may apply to some
// inputs alone, so it is refused only when it applies to none.
bool CheckEveryOptionUsed(const std::vector<JOBSPEC>& jobs, const OPTIONS& options, std::string* pError) {
  for (int nIndex : options.given) {
    bool bUsed = false;
    for (const JOBSPEC& job : jobs) {
      // An unknown output fails on its own, naming it.
      bUsed = bUsed || job.outputFormat == FORMAT::UNKNOWN ||
              OptionApplies(nIndex, options, job.outputFormat == FORMAT::CT, job.outputFormat, job.output == "-");
    }
    if (bUsed) continue;
    *pError = std::string(OptionShown(nIndex)) + " applies only " + OptionRequirement(nIndex) +
              (jobs.size() == 1 ? ", not to " + jobs[0].input + " -> " + jobs[0].output
                                : ", which no conversion here does");
    return false;
  }
  return true;
}

}  // namespace

bool PlanJobs(const OPTIONS& options, std::vector<JOBSPEC>* pJobs, std::string* pError) {
  pJobs->clear();
  if (options.outputDirectory.empty()) {
    JOBSPEC job;
    if (!PlanSingleJob(options, &job, pError)) return false;
    pJobs->push_back(job);
  } else {
    for (const std::string& input : options.files) {
      JOBSPEC job;
      if (!PlanBatchJob(input, options, &job, pError)) return false;
      pJobs->push_back(job);
    }
    if (!CheckOutputsApart(*pJobs, options, pError)) return false;
  }
  // Judged on the whole list, so every shard plans the same run.
  if (!CheckEveryOptionUsed(*pJobs, options, pError)) return false;
  if (options.nShards > 1) {
    std::vector<JOBSPEC> shard;
    for (JOBSPEC& job : *pJobs) {
      if (ShardOfInput(job.input, options.nShards) == options.nShard) shard.push_back(std::move(job));
    }
    pJobs->swap(shard);
  }
  return true;
}

int32_t ShardOfInput(const std::string& input, int32_t nShards) {
  // FNV-1a: the same on every machine, and an input's shard does not move
  // when others join the list.
  uint64_t nHash = 14695981039346656037ull;
  for (char c : input) {
    nHash ^= static_cast<unsigned char>(c);
    nHash *= 1099511628211ull;
  }
  return static_cast<int32_t>(nHash % static_cast<uint64_t>(nShards)) + 1;
}
