#include "tools/ctconv/command/manifest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tools/ctconv/command/json_line.h"
#include "tools/ctconv/command/paths.h"
#include "tools/ctconv/command/sha256.h"
#include "tools/ctconv/platform/named_file.h"
#include "tools/ctconv/platform/output_file.h"

namespace {

// The manifest's whole lines; a last line without its newline was cut by a
// kill and is dropped. False with the reason for a line that is no record.
bool ReadRecords(const std::string& path, std::vector<MANIFESTRECORD>* pRecords, std::string* pError) {
  errno = 0;
  FILE* pFile = OpenNamedFile(path, "rb");
  if (pFile == nullptr) {
    *pError = "--manifest " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  std::string line;
  long nLine = 0;
  int c = 0;
  bool bGood = true;
  while (bGood && (c = std::fgetc(pFile)) != EOF) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    ++nLine;
    MANIFESTRECORD record;
    if (!ParseManifestRecord(line, &record)) {
      *pError = "--manifest " + path + ": line " + std::to_string(nLine) + " is not a record of ctconv's";
      bGood = false;
    }
    pRecords->push_back(std::move(record));
    line.clear();
  }
  if (bGood && std::ferror(pFile) != 0) {
    *pError = "--manifest " + path + ": read error";
    bGood = false;
  }
  std::fclose(pFile);
  return bGood;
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

bool MANIFEST::Start(const OPTIONS& options, std::vector<JOBSPEC>* pJobs, std::vector<MANIFESTRECORD>* pSkipped,
                     std::string* pError) {
  const std::string& path = options.manifest;
  const bool bExists = NamedFileExists(path);
  if (bExists && !options.bResume && !options.bForce) {
    *pError = "--manifest " + path + " exists (--resume continues its run, --force starts it anew)";
    return false;
  }
  if (options.bResume && bExists) {
    std::vector<MANIFESTRECORD> records;
    if (!ReadRecords(path, &records, pError)) return false;
    std::map<std::string, size_t> lastOf;  // an input's last line is its outcome
    for (size_t i = 0; i < records.size(); ++i) lastOf[PathKey(records[i].input)] = i;
    std::vector<bool> kept(records.size(), false);
    for (const auto& [key, nRecord] : lastOf) kept[nRecord] = true;
    std::vector<JOBSPEC> remaining;
    for (JOBSPEC& job : *pJobs) {
      const auto found = lastOf.find(PathKey(job.input));
      if (found != lastOf.end()) {
        const MANIFESTRECORD& record = records[found->second];
        if (record.status == "ok" && OutputsIntact(record)) {
          pSkipped->push_back(record);
          continue;
        }
        kept[found->second] = false;  // done again, so its new line replaces it
      }
      remaining.push_back(std::move(job));
    }
    pJobs->swap(remaining);
    // The lines kept, in their order, replace the file in one step.
    OUTPUTFILE rewritten;
    CTCONVSTATUS status = rewritten.Create(path, true);
    for (size_t i = 0; status.Ok() && i < records.size(); ++i) {
      if (!kept[i]) continue;
      const std::string line = FormatManifestRecord(records[i]) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), rewritten.Stream()) != line.size()) {
        status = MakeStatus(CTCONV_WRITE, std::strerror(errno != 0 ? errno : EIO));
      }
    }
    if (status.Ok()) status = rewritten.Commit();
    if (!status.Ok()) {
      *pError = FormatFailure("--manifest " + path, status);
      return false;
    }
  }
  errno = 0;
  m_pFile = OpenNamedFile(path, options.bResume ? "ab" : "wb");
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
