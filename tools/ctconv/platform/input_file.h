// An input file opened for reading from its start: its length and its first
// bytes, which tell its format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/image/formats.h"

class INPUTFILE {
 public:
  INPUTFILE() = default;
  INPUTFILE(const INPUTFILE&) = delete;
  INPUTFILE& operator=(const INPUTFILE&) = delete;
  ~INPUTFILE();

  // Fails unless the path names a regular file that can be read (a FIFO or
  // a device is refused without waiting for it); "-" is standard input (held
  // in a temporary file when it is a pipe, up to cbMostHeld bytes).
  CTCONVSTATUS Open(const std::string& path, uint64_t cbMostHeld);

  const std::string& Path() const { return m_path; }
  uint64_t Size() const { return m_cbSize; }
  // By the first bytes; UNKNOWN when none matches.
  FORMAT Format() const { return m_format; }
  // Open at its first byte once a reader starts on it.
  FILE* Stream() { return m_pStream; }
  // Where each page (a TIFF's directories) starts, once a reader has found
  // them: a later page is opened directly, not after walking those before it.
  std::vector<uint64_t>& PageOffsets() { return m_pageOffsets; }

 private:
  std::string m_path;
  FILE* m_pStream = nullptr;
  uint64_t m_cbSize = 0;
  FORMAT m_format = FORMAT::UNKNOWN;
  std::vector<uint64_t> m_pageOffsets;
};
