#include "tools/ctconv/command/manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "tools/ctconv/command/json_line.h"
#include "tools/ctconv/command/paths.h"
#include "tools/ctconv/command/sha256.h"
#include "files/native_files.h"
#include "tools/ctconv/platform/output_file.h"

namespace {

// The whole lines of a manifest, in order, a buffer at a time; a last line
// without its newline was cut by a kill and is not one.
class LINEREADER {
 public:
  explicit LINEREADER(FILE* pFile) : m_pFile(pFile), m_buffer(size_t{1} << 20) {}

  bool Next(std::string* pLine) {
    pLine->clear();
    for (;;) {
      const char* pStart = m_buffer.data() + m_nAt;
      const char* pEnd = static_cast<const char*>(std::memchr(pStart, '\n', m_nEnd - m_nAt));
      if (pEnd != nullptr) {
        pLine->append(pStart, pEnd);
        m_nAt = static_cast<size_t>(pEnd - m_buffer.data()) + 1;
        return true;
      }
      pLine->append(pStart, m_nEnd - m_nAt);
      m_nEnd = std::fread(m_buffer.data(), 1, m_buffer.size(), m_pFile);
      m_nAt = 0;
      if (m_nEnd == 0) return false;
    }
  }
  bool Failed() const { return std::ferror(m_pFile) != 0; }

 private:
  FILE* m_pFile;
  std::vector<char> m_buffer;
  size_t m_nAt = 0, m_nEnd = 0;
};

// One line of a manifest read for --resume: its input's key by hash, and
// whether it is kept when the manifest is written again.
struct LINEMARK {
  uint64_t nInputHash = 0;
  bool bKept = false;
};

// Every line parsed once (a line that is no record fails), held by its
// input's hash alone: a manifest of millions of lines is not held whole.
bool MarkLines(FILE* pFile, const std::string& path, std::vector<LINEMARK>* pMarks, std::string* pError) {
  LINEREADER reader(pFile);
  std::string line;
  while (reader.Next(&line)) {
    MANIFESTRECORD record;
    if (!ParseManifestRecord(line, &record)) {
      *pError = "--manifest " + path + ": line " + std::to_string(pMarks->size() + 1) + " is not a record of ctconv's";
      return false;
    }
    pMarks->push_back({NameHash(PathKey(record.input)), false});
  }
  if (reader.Failed()) {
    *pError = "--manifest " + path + ": read error";
    return false;
  }
  return true;
}

// Calls pfnLine(nLine, record) for each of the lines wanted (ascending), in
// one pass from the file's start.
template <typename LINEPROC>
void ReadLines(FILE* pFile, const std::vector<size_t>& wanted, LINEPROC pfnLine) {
  std::rewind(pFile);
  LINEREADER reader(pFile);
  std::string line;
  size_t nWanted = 0;
  for (size_t nLine = 0; nWanted < wanted.size() && reader.Next(&line); ++nLine) {
    if (nLine != wanted[nWanted]) continue;
    MANIFESTRECORD record;
    ParseManifestRecord(line, &record);  // parsed once already
    while (nWanted < wanted.size() && wanted[nWanted] == nLine) ++nWanted;
    pfnLine(nLine, record);
  }
}

}  // namespace

std::string FormatManifestRecord(const MANIFESTRECORD& record) {
  JSONLINE line;
  line.Text("input", record.input);
  line.Text("status", record.status);
  std::vector<std::string> outputs;
  for (const MANIFESTOUTPUT& output : record.outputs) {
    JSONLINE object;
    object.Text("path", output.path);
    object.Integer("bytes", static_cast<long long>(output.cbFile));
    object.Text("sha256", output.sha256);
    outputs.push_back(object.Finish());
  }
  line.Objects("outputs", outputs);
  if (!record.error.empty()) line.Text("error", record.error);
  return line.Finish();
}

bool ParseManifestRecord(const std::string& line, MANIFESTRECORD* pRecord) {
  JSONVALUE value;
  if (!ParseJson(line, &value) || value.kind != JSONVALUE::KIND::OBJECT) return false;
  const JSONVALUE* pInput = value.Member("input");
  const JSONVALUE* pStatus = value.Member("status");
  const JSONVALUE* pOutputs = value.Member("outputs");
  const JSONVALUE* pError = value.Member("error");
  using KIND = JSONVALUE::KIND;
  if (pInput == nullptr || pInput->kind != KIND::STRING || pStatus == nullptr || pStatus->kind != KIND::STRING ||
      pOutputs == nullptr || pOutputs->kind != KIND::ARRAY || (pError != nullptr && pError->kind != KIND::STRING)) {
    return false;
  }
  pRecord->input = pInput->text;
  pRecord->status = pStatus->text;
  pRecord->error = pError != nullptr ? pError->text : "";
  for (const JSONVALUE& item : pOutputs->items) {
    const JSONVALUE* pPath = item.Member("path");
    const JSONVALUE* pBytes = item.Member("bytes");
    const JSONVALUE* pSha = item.Member("sha256");
    if (pPath == nullptr || pPath->kind != KIND::STRING || pBytes == nullptr || pBytes->kind != KIND::NUMBER ||
        pSha == nullptr || pSha->kind != KIND::STRING) {
      return false;
    }
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long long cbFile = std::strtoull(pBytes->text.c_str(), &pEnd, 10);
    if (errno != 0 || *pEnd != 0 || pBytes->text[0] == '-') return false;
    pRecord->outputs.push_back({pPath->text, cbFile, pSha->text});
  }
  return true;
}

bool OutputsIntact(const MANIFESTRECORD& record) {
  for (const MANIFESTOUTPUT& output : record.outputs) {
    uint64_t cbFile = 0;
    std::string sha256;
    int nErrno = 0;
    if (!HashFile(output.path, &cbFile, &sha256, &nErrno) || cbFile != output.cbFile || sha256 != output.sha256) {
      return false;
    }
  }
  return true;
}

MANIFEST::~MANIFEST() {
  if (m_pFile != nullptr) std::fclose(m_pFile);
}

bool MANIFEST::Resume(const std::string& path, bool bVerbose, std::vector<JOBSPEC>* pJobs, std::string* pError) {
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> pFile(OpenFileUtf8(path, "rb"), std::fclose);
  if (pFile == nullptr) {
    *pError = "--manifest " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  std::vector<LINEMARK> marks;
  if (!MarkLines(pFile.get(), path, &marks, pError)) return false;
  // Lines by their input's hash, later lines after earlier ones.
  std::vector<std::pair<uint64_t, size_t>> byHash;
  for (size_t i = 0; i < marks.size(); ++i) byHash.emplace_back(marks[i].nInputHash, i);
  std::sort(byHash.begin(), byHash.end());
  const auto HashRun = [&](uint64_t nHash) {
    return std::equal_range(byHash.begin(), byHash.end(), std::make_pair(nHash, size_t{0}),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
  };
  // An input's last line is its outcome. Where inputs share a hash (an input
  // done more than once, rarely two inputs), their lines are read again to
  // tell them apart by name.
  std::vector<size_t> shared;
  for (size_t i = 0; i < byHash.size(); ++i) {
    const bool bAlone = (i == 0 || byHash[i - 1].first != byHash[i].first) &&
                        (i + 1 == byHash.size() || byHash[i + 1].first != byHash[i].first);
    if (bAlone) {
      marks[byHash[i].second].bKept = true;
    } else {
      shared.push_back(byHash[i].second);
    }
  }
  std::sort(shared.begin(), shared.end());
  std::map<std::string, size_t> lastOfShared;
  ReadLines(pFile.get(), shared,
            [&](size_t nLine, const MANIFESTRECORD& record) { lastOfShared[PathKey(record.input)] = nLine; });
  for (const auto& [key, nLine] : lastOfShared) marks[nLine].bKept = true;

  // Each input of the run with its last line, checked in one more pass.
  std::vector<std::pair<size_t, size_t>> checks;  // line, job
  for (size_t nJob = 0; nJob < pJobs->size(); ++nJob) {
    const std::string key = PathKey((*pJobs)[nJob].input);
    const auto run = HashRun(NameHash(key));
    if (run.first == run.second) continue;
    if (run.second - run.first == 1) {
      checks.emplace_back(run.first->second, nJob);
    } else if (const auto found = lastOfShared.find(key); found != lastOfShared.end()) {
      checks.emplace_back(found->second, nJob);
    }
  }
  std::sort(checks.begin(), checks.end());
  std::vector<size_t> lines;
  for (const auto& check : checks) lines.push_back(check.first);
  std::vector<bool> done(pJobs->size(), false);
  size_t nCheck = 0;
  ReadLines(pFile.get(), lines, [&](size_t nLine, const MANIFESTRECORD& record) {
    for (; nCheck < checks.size() && checks[nCheck].first == nLine; ++nCheck) {
      const JOBSPEC& job = (*pJobs)[checks[nCheck].second];
      if (PathKey(record.input) != PathKey(job.input)) continue;  // another input's hash
      if (record.status == "ok" && OutputsIntact(record)) {
        done[checks[nCheck].second] = true;
        if (bVerbose) {
          std::fprintf(stderr, "ctconv: %s: done before, its %zu output%s intact (--resume)\n", job.input.c_str(),
                       record.outputs.size(), record.outputs.size() == 1 ? "" : "s");
        }
      } else {
        marks[nLine].bKept = false;  // done again, so its new line replaces it
      }
    }
  });
  std::vector<JOBSPEC> remaining;
  for (size_t nJob = 0; nJob < pJobs->size(); ++nJob) {
    if (!done[nJob]) remaining.push_back(std::move((*pJobs)[nJob]));
  }
  pJobs->swap(remaining);

  // The lines kept, in their order, replace the file in one step.
  OUTPUTFILE rewritten;
  CTCONVSTATUS status = rewritten.Create(path, true);
  std::rewind(pFile.get());
  LINEREADER reader(pFile.get());
  std::string line;
  for (size_t nLine = 0; status.Ok() && nLine < marks.size() && reader.Next(&line); ++nLine) {
    if (!marks[nLine].bKept) continue;
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), rewritten.Stream()) != line.size()) {
      status = MakeStatus(CTCONV_WRITE, std::strerror(errno != 0 ? errno : EIO));
    }
  }
  if (status.Ok() && reader.Failed()) status = MakeStatus(CTCONV_WRITE, "the manifest could not be read again");
  pFile.reset();  // closed first: Windows renames nothing onto an open file
  if (status.Ok()) status = rewritten.Commit();
  if (!status.Ok()) {
    *pError = FormatFailure("--manifest " + path, status);
    return false;
  }
  return true;
}

bool MANIFEST::Start(const OPTIONS& options, std::vector<JOBSPEC>* pJobs, std::string* pError) {
  const std::string& path = options.manifest;
  const bool bExists = PathExistsUtf8(path);
  if (bExists && !options.bResume && !options.bForce) {
    *pError = "--manifest " + path + " exists (--resume continues its run, --force starts it anew)";
    return false;
  }
  if (options.bResume && bExists && !Resume(path, options.bVerbose, pJobs, pError)) return false;
  errno = 0;
  m_pFile = OpenFileUtf8(path, options.bResume ? "ab" : "wb");
  if (m_pFile == nullptr) {
    *pError = "--manifest " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool MANIFEST::Write(const MANIFESTRECORD& record) {
  const std::string line = FormatManifestRecord(record) + "\n";
  std::lock_guard<std::mutex> lock(m_mutex);
  // One write for the line, so a kill never leaves half of it.
  return std::fwrite(line.data(), 1, line.size(), m_pFile) == line.size() && std::fflush(m_pFile) == 0;
}
