// An output written to a temporary file beside its target and moved into
// place only when the whole conversion succeeded: a failure leaves nothing
// behind and never touches an existing file.
#pragma once

#include <cstdio>
#include <string>

#include "tools/ctconv/command/errors.h"

class OUTPUTFILE {
 public:
  OUTPUTFILE() = default;
  OUTPUTFILE(const OUTPUTFILE&) = delete;
  OUTPUTFILE& operator=(const OUTPUTFILE&) = delete;
  ~OUTPUTFILE();  // discards the temporary file unless committed

  // Creates the temporary file ("-": none, standard output is written as it
  // comes and cannot be taken back); fails at once when the target exists and
  // bReplace is false, or when another output of this run has the target
  // (written, or being written).
  CTCONVSTATUS Create(const std::string& target, bool bReplace);

  // The temporary file, open for writing.
  FILE* Stream() { return m_pStream; }

  // Flushes and closes the stream, then moves the file into place.
  CTCONVSTATUS Commit();
  void Discard();

 private:
  void RemoveTemporary();  // with a TEMPFILELOCK held
  void ReleaseLock();

  std::string m_target;
  std::string m_tempPath;
  FILE* m_pStream = nullptr;
  bool m_bReplace = false;
  bool m_bStandardOutput = false;
  int m_nLockFd = -1;  // holds the temporary's lock against --clean-temporaries
  bool m_bClaimed = false;  // the target is this output's within the run until discarded
};

// Call once at start-up, before any thread: the permissions new files get.
void RememberFileMode();
