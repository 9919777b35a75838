// TIFF's LZW: codes of 9 to 12 bits, most significant bit first, 256 to
// clear the table and 257 to end the strip, the first free code 258. The
// width grows as soon as the next free code needs the wider width (code 511
// is sent in 10 bits), as libtiff and the TIFF specification's decoders
// expect; the table is cleared when code 4093 has been assigned. The table
// is a small open-addressed hash that stays in the first-level cache.
#pragma once

#include <cstddef>
#include <cstdint>

class LZWENCODER {
 public:
  // The most a strip of cbIn bytes can take.
  static size_t Bound(size_t cbIn) { return cbIn + cbIn / 2 + cbIn / 1024 + 16; }  // 12 bits a byte, clears
  // Encodes cbIn bytes (at least one) as one strip into pOut, which holds
  // Bound(cbIn) bytes; the bytes written.
  size_t Encode(const uint8_t* pIn, size_t cbIn, uint8_t* pOut);

 private:
  static constexpr int kHashBits = 13;
  static constexpr uint32_t kTableFull = 4094;  // libtiff's limit: clear once this is the next code

  void Reset();
  void Assigned();
  void Put(uint32_t nCode);

  uint32_t m_anTable[1u << kHashBits] = {};  // key << 12 | code; 0 is empty (no code is 0)
  uint16_t m_anUsed[kTableFull] = {};         // slots to empty at a clear
  uint32_t m_nUsed = 0;
  uint32_t m_nFree = 0;
  int m_nWidth = 9;
  uint64_t m_nAccumulator = 0;
  int m_nPending = 0;  // bits in the accumulator not yet written
  uint8_t* m_pOut = nullptr;
};
