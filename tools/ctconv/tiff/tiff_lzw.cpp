/*
 * Turns a strip of bytes into LZW codes by greedy matching. Encode lengthens the current string
 * while the hash table knows it, then sends its code, stores the longer string and restarts from
 * the unmatched byte. Assigned keeps the code width in step with the decoder, and Put packs the
 * bits.
 */
#include "tools/ctconv/tiff/tiff_lzw.h"

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;

}  // namespace

size_t LZWENCODER::Encode(const uint8_t* pIn, size_t cbIn, uint8_t* pOut) {
  constexpr uint32_t kHashMask = (1u << kHashBits) - 1;
  m_pOut = pOut;
  m_nPending = 0;
  Reset();
  Put(kClear);
  uint32_t nPrefix = pIn[0];
  for (size_t i = 1; i < cbIn; ++i) {
    const uint32_t byNext = pIn[i];
    const uint32_t nKey = (nPrefix << 8) | byNext;  // 20 bits
    // At most 3836 of the 8192 slots fill before a clear, so probing always ends.
    uint32_t h = (nKey * 0x9E3779B1u) >> (32 - kHashBits);
    uint32_t nEntry;
    while ((nEntry = m_anTable[h]) != 0 && (nEntry >> 12) != nKey) h = (h + 1) & kHashMask;
    if (nEntry != 0) {
      nPrefix = nEntry & 0xFFF;
      continue;
    }
    Put(nPrefix);
    m_anTable[h] = (nKey << 12) | m_nFree;
    m_anUsed[m_nUsed++] = static_cast<uint16_t>(h);
    nPrefix = byNext;
    Assigned();
  }
  Put(nPrefix);
  // The decoder assigns a code for this one too before it reads the end.
  Assigned();
  Put(kEnd);
  if (m_nPending > 0) *m_pOut++ = static_cast<uint8_t>(m_nAccumulator << (8 - m_nPending));
  return static_cast<size_t>(m_pOut - pOut);
}

void LZWENCODER::Reset() {
  for (uint32_t i = 0; i < m_nUsed; ++i) m_anTable[m_anUsed[i]] = 0;
  m_nUsed = 0;
  m_nFree = kFirstFree;
  m_nWidth = 9;
}

// A code was assigned: widen, or clear a full table.
void LZWENCODER::Assigned() {
  ++m_nFree;
  if (m_nFree == kTableFull) {
    // Goes out before Reset, while the decoder still reads 12 bits.
    Put(kClear);
    Reset();
  } else if (m_nFree > (1u << m_nWidth) - 1) {
    // Assigning 511 makes m_nFree 512, so the next code takes 10 bits.
    ++m_nWidth;
  }
}

void LZWENCODER::Put(uint32_t nCode) {
  m_nAccumulator = (m_nAccumulator << m_nWidth) | nCode;
  m_nPending += m_nWidth;
  while (m_nPending >= 8) {
    m_nPending -= 8;
    *m_pOut++ = static_cast<uint8_t>(m_nAccumulator >> m_nPending);
  }
}
