#include "tools/ctconv/command/job_plan.h"

#include <algorithm>
#include <map>
#include <utility>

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

// Each name's key by its hash, with the name's place in the list; sorted.
using KEYHASHES = std::vector<std::pair<uint64_t, size_t>>;

// Inputs that would write one output, and outputs that are inputs too: the
// first few named in one line, with the count and what keeps them apart.
// Only hashes are held for the whole list (16 bytes an input); the names are
// made again for the inputs whose hashes meet.
bool CheckOutputsApart(const std::vector<std::string>& inputs, const KEYHASHES& outputHashes,
                       const KEYHASHES& inputHashes, const OPTIONS& options, std::string* pError) {
  const auto Plan = [&](size_t nInput) {
    JOBSPEC job;
    std::string ignored;
    PlanBatchJob(inputs[nInput], options, &job, &ignored);  // planned once already
    return job;
  };
  std::vector<std::pair<std::string, std::string>> clashes;  // by output key, for their order
  bool bFoldersWouldHelp = false, bExtensionsWouldHelp = false;
  for (size_t nRun = 0; nRun < outputHashes.size();) {
    size_t nEnd = nRun + 1;
    while (nEnd < outputHashes.size() && outputHashes[nEnd].first == outputHashes[nRun].first) ++nEnd;
    std::map<std::string, std::vector<JOBSPEC>> byOutput;  // those of the run, by their whole key
    for (size_t i = nRun; i < nEnd; ++i) {
      JOBSPEC job = Plan(outputHashes[i].second);
      byOutput[PathKey(job.output)].push_back(std::move(job));
    }
    const auto inputRun = std::equal_range(inputHashes.begin(), inputHashes.end(),
                                           std::make_pair(outputHashes[nRun].first, size_t{0}),
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
    nRun = nEnd;
    for (const auto& [key, sharing] : byOutput) {
      if (sharing.size() > 1) {
        std::vector<std::string> names;
        for (const JOBSPEC& job : sharing) names.push_back(job.input);
        const bool bSameInput = PathKey(sharing[0].input) == PathKey(sharing[1].input);
        clashes.emplace_back(key, sharing.size() == 2 && bSameInput
                                      ? sharing[0].input + " is given twice"
                                      : JoinNames(names) +
                                            (sharing.size() == 2 ? " would both write " : " would all write ") +
                                            sharing[0].output);
        std::vector<std::string> first;
        FolderPartsOfPath(sharing[0].input, &first);
        for (const JOBSPEC& job : sharing) {
          std::vector<std::string> parts;
          FolderPartsOfPath(job.input, &parts);
          bFoldersWouldHelp = bFoldersWouldHelp || parts != first;
          bExtensionsWouldHelp = bExtensionsWouldHelp || BaseNameOfPath(job.input) != BaseNameOfPath(sharing[0].input);
        }
        continue;
      }
      for (auto it = inputRun.first; it != inputRun.second; ++it) {
        if (PathKey(inputs[it->second]) != key) continue;
        clashes.emplace_back(key, sharing[0].output + ", the output of " + sharing[0].input + ", is an input too");
        break;
      }
    }
  }
  if (clashes.empty()) return true;
  std::sort(clashes.begin(), clashes.end());
  const size_t nShown = clashes.size() > kShownNames + 1 ? kShownNames : clashes.size();
  std::string text;
  for (size_t i = 0; i < nShown; ++i) text += (i == 0 ? "" : "; ") + clashes[i].second;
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
// inputs alone, so it is refused only when it applies to none. jobs: one of
// each output format of the run, which has nJobs in all.
bool CheckEveryOptionUsed(const std::vector<JOBSPEC>& jobs, size_t nJobs, const OPTIONS& options,
                          std::string* pError) {
  for (int nIndex : options.given) {
    bool bUsed = false;
    for (const JOBSPEC& job : jobs) {
      // An unknown output fails on its own, naming it.
      bUsed = bUsed || job.outputFormat == FORMAT::UNKNOWN ||
              OptionApplies(nIndex, options, job.outputFormat == FORMAT::CT, job.outputFormat, job.output == "-");
    }
    if (bUsed) continue;
    *pError = std::string(OptionShown(nIndex)) + " applies only " + OptionRequirement(nIndex) +
              (nJobs == 1 ? ", not to " + jobs[0].input + " -> " + jobs[0].output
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
    return CheckEveryOptionUsed(*pJobs, 1, options, pError);
  }
  // The whole list is planned and checked, so every shard plans the same run;
  // only the shard's jobs are kept.
  KEYHASHES outputHashes, inputHashes;
  std::vector<JOBSPEC> kinds;  // one job of each output format, for the options' use
  for (size_t i = 0; i < options.files.size(); ++i) {
    JOBSPEC job;
    if (!PlanBatchJob(options.files[i], options, &job, pError)) return false;
    outputHashes.emplace_back(NameHash(PathKey(job.output)), i);
    inputHashes.emplace_back(NameHash(PathKey(job.input)), i);
    const bool bNewKind = std::none_of(kinds.begin(), kinds.end(),
                                       [&](const JOBSPEC& kind) { return kind.outputFormat == job.outputFormat; });
    if (bNewKind) kinds.push_back(job);
    if (options.nShards == 1 || ShardOfInput(job.input, options.nShards) == options.nShard) {
      pJobs->push_back(std::move(job));
    }
  }
  std::sort(outputHashes.begin(), outputHashes.end());
  std::sort(inputHashes.begin(), inputHashes.end());
  if (!CheckOutputsApart(options.files, outputHashes, inputHashes, options, pError)) return false;
  return kinds.empty() || CheckEveryOptionUsed(kinds, options.files.size(), options, pError);
}

uint64_t NameHash(const std::string& name) {
  // 64-bit FNV-1a: the same on every machine.
  uint64_t nHash = 14695981039346656037ull;
  for (char c : name) {
    nHash ^= static_cast<unsigned char>(c);
    nHash *= 1099511628211ull;
  }
  return nHash;
}

int32_t ShardOfInput(const std::string& input, int32_t nShards) {
  // An input's shard does not move when others join the list.
  return static_cast<int32_t>(NameHash(input) % static_cast<uint64_t>(nShards)) + 1;
}
