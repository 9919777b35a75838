// SHA-256 of an output, for the manifest: what `sha256sum` prints for the
// same file, so a script can check an archive without ctconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SHA256 {
 public:
  SHA256();
  void Add(const void* pBytes, size_t cbBytes);
  std::string FinishHex();  // 64 lower-case hex digits; the record is spent

 private:
  void AddBlock(const uint8_t* pBlock);

  uint32_t m_state[8];
  uint8_t m_block[64];
  size_t m_cbBlock = 0;
  uint64_t m_cbTotal = 0;
};

// The file's length and SHA-256; false with errno's value in *pnErrno when it
// cannot be read.
bool HashFile(const std::string& path, uint64_t* pcbFile, std::string* pHex, int* pnErrno);
