// Where an open CT file's bytes come from: a path, the caller's memory or the
// caller's stream, all read by offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cthost/cthost.h"

class CTSOURCE {
 public:
  virtual ~CTSOURCE() = default;
  // Up to cbWanted bytes at nOffset: the count read, short only at the end;
  // -1 when the read failed.
  virtual int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) = 0;
  // Bytes in the source, -1 when unknown.
  virtual int64_t Size() = 0;
  // The filter reads a file stored by columns one sample at a time across
  // every stored line: a path maps its file for that, a stream is read into
  // memory (after the header, the first cbHeader bytes, already read). False
  // when it cannot.
  virtual bool ServeSampleReads(const uint8_t* pHeader, int64_t cbHeader) {
    (void)pHeader;
    (void)cbHeader;
    return true;
  }
  // True when ReadAt reads where the bytes lie at the cost of a system call
  // (a file): a file stored by columns is then read through a window of its
  // stored lines instead of held whole.
  virtual bool ReadsInPlace() const { return false; }
  // All the bytes when they are in memory (mapped, the caller's, or read
  // whole), with their count in *pcbBytes; null otherwise. They stay valid
  // while the source lives.
  virtual const uint8_t* HeldBytes(int64_t* pcbBytes) {
    *pcbBytes = 0;
    return nullptr;
  }
  // Why an import cannot read the source now (a pushed file still coming, or
  // read once already); null when it can.
  virtual const char* WhyUnreadable() { return nullptr; }
};

// Up to cbWanted bytes at nOffset of cbBytes held in memory: the count copied.
int64_t CopyHeldBytes(const uint8_t* pBytes, int64_t cbBytes, int64_t nOffset, void* pBuffer,
                      int64_t cbWanted);

// Each null when memory is short, or for a path that cannot be opened:
// *pnError then holds CTHOST_ERR_OPEN or CTHOST_ERR_NOMEM_HOST and *pReason
// the reason in words.
CTSOURCE* CreatePathSource(const char* pszPath, int* pnError, std::string* pReason);
CTSOURCE* CreateMemorySource(const void* pBytes, size_t cbBytes);
CTSOURCE* CreateStreamSource(const CTHOST_STREAM& stream);
