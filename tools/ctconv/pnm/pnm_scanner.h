// The bytes of a Netpbm file taken in order, from a buffer or from a stream
// through a buffer of its own, with the header's and the plain samples'
// tokens: white space, comments (# to the end of the line), numbers, words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PNMSCANNER {
 public:
  PNMSCANNER(const uint8_t* pData, size_t cbData) : m_pData(pData), m_cbData(cbData) {}
  // From the stream's position on; a failed read counts as the end.
  explicit PNMSCANNER(FILE* pStream) : m_pStream(pStream) {}

  void SkipSpace();
  // A decimal number below 2^32 after white space and comments.
  bool ReadNumber(uint32_t* pnValue);
  // One digit 0 or 1 after white space and comments: a plain PBM pixel,
  // which needs nothing between it and the next.
  bool ReadBit(uint32_t* pnBit);
  // The bytes up to the next white space, after white space and comments.
  std::string ReadWord();
  // The single white-space byte that ends a binary header.
  bool EndBinaryHeader();
  // The rest of the current line, its end included.
  void SkipLine();
  // cb bytes, or as many as there are.
  void Skip(size_t cb);

  bool AtEnd() { return !Available(); }
  // Bytes taken so far.
  uint64_t Position() const { return m_nTaken + m_nPos; }
  // A token ran into the end of the bytes: a longer input might read otherwise.
  bool ReachedEnd() const { return m_bReachedEnd; }

 private:
  // True when a byte is there, refilling from the stream first.
  bool Available();
  uint8_t Peek() const { return m_pData[m_nPos]; }

  const uint8_t* m_pData = nullptr;
  size_t m_cbData = 0;
  size_t m_nPos = 0;
  uint64_t m_nTaken = 0;  // bytes of the stream before the buffer
  bool m_bReachedEnd = false;
  FILE* m_pStream = nullptr;
  std::vector<uint8_t> m_buffer;
};
