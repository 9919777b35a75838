// An input file opened for reading from its start: its length and its first
// bytes, which tell its format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/image/formats.h"

class INPUTFILE {
 public:
  INPUTFILE() = default;
  INPUTFILE(const INPUTFILE&) = delete;
  INPUTFILE& operator=(const INPUTFILE&) = delete;
  ~INPUTFILE();

  // Fails unless the path names a regular file that can be read; "-" is
  // standard input (held in a temporary file when it is a pipe).
  CTCONVSTATUS Open(const std::string& path);

  const std::string& Path() const { return m_path; }
  uint64_t Size() const { return m_cbSize; }
  // By the first bytes; UNKNOWN when none matches.
  FORMAT Format() const { return m_format; }
  // Open at its first byte once a reader starts on it.
  FILE* Stream() { return m_pStream; }

 private:
  std::string m_path;
  FILE* m_pStream = nullptr;
  uint64_t m_cbSize = 0;
  FORMAT m_format = FORMAT::UNKNOWN;
};
