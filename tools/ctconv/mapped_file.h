// A read-only memory-mapped input: the filter's seeks and one-byte reads of a
// transposed import cost a copy from memory, not a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/ctconv/errors.h"

class MAPPEDFILE {
 public:
  MAPPEDFILE() = default;
  MAPPEDFILE(const MAPPEDFILE&) = delete;
  MAPPEDFILE& operator=(const MAPPEDFILE&) = delete;
  ~MAPPEDFILE();

  CTCONVSTATUS Open(const std::string& path);

  const uint8_t* Data() const { return m_pData; }
  uint64_t Size() const { return m_cbSize; }

 private:
  const uint8_t* m_pData = nullptr;
  uint64_t m_cbSize = 0;
#ifdef _WIN32
  void* m_hFile = nullptr;
  void* m_hMapping = nullptr;
#endif
};
