// A PNG image's zlib stream made of blocks deflated apart, so that many are
// deflated at once: each block of rows is filtered, primed with the last
// 32 KiB of filtered bytes before it (the rows above it, filtered again
// here) and ends on a byte boundary with a sync flush, the last block with
// the stream's end. Joined in order behind the zlib header and followed by
// the Adler-32 of the whole, the blocks are one valid stream, the same bytes
// whatever the number of threads.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows handed to a block: the rows above it that prime it, then its own.
struct PNGBLOCK {
  std::vector<uint8_t> rows;  // nContextRows + nRows raw rows
  std::vector<uint8_t> given;  // the same rows before their conversion, when the writer converts
  uint32_t nContextRows = 0;
  uint32_t nRows = 0;
  bool bLast = false;
  std::vector<uint8_t> deflated;  // raw deflate, ending on a byte boundary
  uint32_t nAdler = 1;            // Adler-32 of the block's filtered bytes
  size_t cbFiltered = 0;
  bool bFailed = false;
};

// Raw rows above a block it needs: those whose filtered bytes fill the
// 32 KiB window, and one more for the first of them to be filtered against.
uint32_t ContextRowsFor(size_t cbRow, uint32_t nFirstRow);

// The two bytes that start the stream for a level.
void ZlibHeader(int nLevel, uint8_t abHeader[2]);

// One thread's deflater; blocks are given to any of them.
class PNGBLOCKENCODER {
 public:
  PNGBLOCKENCODER(size_t cbRow, int nBytesPerPixel, int nLevel);
  PNGBLOCKENCODER(const PNGBLOCKENCODER&) = delete;
  PNGBLOCKENCODER& operator=(const PNGBLOCKENCODER&) = delete;
  ~PNGBLOCKENCODER();

  // Fills the block's deflated bytes and Adler-32; bFailed when zlib fails.
  void Encode(PNGBLOCK* pBlock);

 private:
  size_t m_cbRow;
  int m_nBytesPerPixel;
  int m_nLevel;
  z_stream m_stream{};
  bool m_bReady = false;
  std::vector<uint8_t> m_filtered;
};
