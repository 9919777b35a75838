// An output of a conversion: a file staged beside its target and moved into
// place only when the whole conversion succeeded (files/staged_file.h), or
// standard output; no two outputs of one run onto one target, and the
// temporary file locked against --clean-temporaries while it is written.
#pragma once

#include <cstdio>
#include <string>

#include "files/staged_file.h"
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
  FILE* Stream() { return m_bStandardOutput ? m_pStandardOutput : m_staged.Stream(); }

  // Flushes and closes the stream, then moves the file into place.
  CTCONVSTATUS Commit();
  void Discard();

 private:
  void ReleaseLock();

  std::string m_target;
  STAGEDFILE m_staged;
  FILE* m_pStandardOutput = nullptr;
  bool m_bReplace = false;
  bool m_bStandardOutput = false;
  int m_nLockFd = -1;  // holds the temporary's lock against --clean-temporaries
  bool m_bClaimed = false;  // the target is this output's within the run until discarded
};
