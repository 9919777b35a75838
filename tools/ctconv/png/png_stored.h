// A PNG file as libpng reads it, with its image data inflated whole at once by
// libdeflate (twice zlib's speed here) and handed on as stored deflate
// blocks, which libpng's own inflate only copies. Everything else (chunks,
// filters, transforms, errors) stays libpng's. Used only where it is sure to
// give the same rows: an image not interlaced, one run of IDAT chunks, good
// CRCs on every critical chunk, a zlib stream that inflates to exactly the
// rows and ends with them, and the stream plus its rows within the cap.
// Otherwise the file is read as it is, a chunk at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// The most the image data and its rows may hold at once for the whole inflate:
// past it the time saved (a tenth) is not worth the memory (an 8000 x 8000
// RGB file would hold 268 MiB instead of 6).
constexpr uint64_t kMostWholeInflate = uint64_t{128} << 20;

struct FREEBYTES {
  void operator()(uint8_t* p) const;
};
using BIGBYTES = std::unique_ptr<uint8_t[], FREEBYTES>;

class PNGSOURCE {
 public:
  // The file's stream at its first byte, and its size. With cbCap 0, or
  // anything that rules the whole inflate out, the file is read as it is.
  void Open(FILE* pFile, uint64_t cbFile, uint64_t cbCap);
  // After Open: the image data comes inflated, every critical chunk's CRC and
  // the zlib stream's check already checked.
  bool Inflated() const { return m_rows != nullptr; }

  // The next cb bytes of what libpng reads; false with errno (0 at the end).
  bool Read(uint8_t* pBytes, size_t cb);

 private:
  bool Prepare(uint64_t cbFile, uint64_t cbCap);
  void NextChunk();

  FILE* m_pFile = nullptr;
  uint64_t m_nFirstIdat = 0;  // where the IDAT run starts in the file
  uint64_t m_nAfterIdat = 0;  // and the chunk after it
  uint64_t m_nAt = 0;         // bytes served of the file before the run
  BIGBYTES m_rows;  // the inflated image data (filter bytes and rows) until served
  size_t m_cbRows = 0;
  size_t m_nRowsServed = 0;
  bool m_bInRun = false;
  bool m_bAfterRun = false;
  // The chunk being served: its framing, then rows [m_nSpan, m_nSpan + m_cbSpan), then its end.
  uint8_t m_abHead[8 + 2 + 5] = {};
  size_t m_cbHead = 0;
  uint8_t m_abTail[4 + 4] = {};
  size_t m_cbTail = 0;
  size_t m_nSpan = 0;
  size_t m_cbSpan = 0;
  size_t m_nPart = 0;  // 0 head, 1 rows, 2 tail
  size_t m_nInPart = 0;
  uint32_t m_nAdler = 1;
};
