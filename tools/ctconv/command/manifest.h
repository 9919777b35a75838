// --manifest: a JSON line per input, written as each input ends, so that a
// run cut short leaves whole lines for what it finished:
//   {"input":"a.png","status":"ok","outputs":[{"path":"out/a.ct","bytes":2148,"sha256":"..."}]}
//   {"input":"b.tif","status":"failed","outputs":[],"error":"b.tif: not a TIFF ..."}
// status is "ok", "partial" (--partial: written, still reported) or
// "failed"; outputs are those moved into place. --resume reads it back: an
// input whose last line is "ok" with every output of the recorded size and
// SHA-256 is skipped, the rest are done again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tools/ctconv/command/job_plan.h"
#include "tools/ctconv/command/options.h"

struct MANIFESTOUTPUT {
  std::string path;
  uint64_t cbFile = 0;
  std::string sha256;  // lower-case hex
};

struct MANIFESTRECORD {
  std::string input;
  std::string status;
  std::vector<MANIFESTOUTPUT> outputs;
  std::string error;  // the failure's line, without "ctconv: "
};

std::string FormatManifestRecord(const MANIFESTRECORD& record);
bool ParseManifestRecord(const std::string& line, MANIFESTRECORD* pRecord);

// Every output is there with the recorded size and checksum.
bool OutputsIntact(const MANIFESTRECORD& record);

class MANIFEST {
 public:
  MANIFEST() = default;
  MANIFEST(const MANIFEST&) = delete;
  MANIFEST& operator=(const MANIFEST&) = delete;
  ~MANIFEST();

  // Opens options.manifest for the run. A new one is started (an existing
  // one only with --force); with --resume the jobs it shows done are taken
  // out of *pJobs (each said with -v) and the file is rewritten with the
  // lines kept, the lines of inputs done again dropped. False with a
  // one-line reason.
  bool Start(const OPTIONS& options, std::vector<JOBSPEC>* pJobs, std::string* pError);
  // One line, whole, flushed; from any thread. False when it could not be written.
  bool Write(const MANIFESTRECORD& record);

 private:
  // A manifest of millions of lines is read three times in passes rather
  // than held: 32 bytes a line and the lines of this run's inputs.
  bool Resume(const std::string& path, bool bVerbose, std::vector<JOBSPEC>* pJobs, std::string* pError);

  std::mutex m_mutex;
  FILE* m_pFile = nullptr;
};
