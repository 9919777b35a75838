/*
 * Turns a block of image rows into one piece of a zlib stream: each row is filtered, the rows
 * above prime deflate's window, and the block's own rows are deflated. ContextRowsFor tells the
 * caller how many rows to put before the block's own, and Encode filters those again to rebuild
 * the bytes that come before it in the stream. The pieces are raw deflate and join in image order
 * between ZlibHeader's two bytes and a check combined from the blocks' Adler-32 values. An encoder
 * reuses its stream and scratch buffer, so it takes one block at a time.
 */
#include "tools/ctconv/png_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kWindow = 32768;  // deflate's window, bytes

// The byte's distance from zero when read as signed: 255 is -1 and weighs 1, 128 weighs 128.
inline uint32_t Weight(uint8_t by) { return by < 128 ? by : 256u - by; }

// The tie order (left, above, above left) must match the decoder's. With a = 10, b = 20, c = 15
// the distances are 5, 5 and 0, so c is chosen.
inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The row filtered four ways into pCandidates (sub, up, average, Paeth, each
// cbRow bytes); the sums of their bytes taken as signed, none's first.
void FilterFourWays(const uint8_t* pRow, const uint8_t* pAbove, size_t cbRow, size_t nBpp, uint8_t* pCandidates,
                    uint32_t anSums[5]) {
  uint8_t* pSub = pCandidates;
  uint8_t* pUp = pCandidates + cbRow;
  uint8_t* pAvg = pCandidates + 2 * cbRow;
  uint8_t* pPaeth = pCandidates + 3 * cbRow;
  uint32_t nNone = 0, nSub = 0, nUp = 0, nAvg = 0, nPaeth = 0;
  const size_t nLead = std::min(nBpp, cbRow);
  for (size_t i = 0; i < nLead; ++i) {
    const uint8_t x = pRow[i], b = pAbove[i];
    pSub[i] = x;
    pUp[i] = static_cast<uint8_t>(x - b);
    pAvg[i] = static_cast<uint8_t>(x - (b >> 1));
    pPaeth[i] = static_cast<uint8_t>(x - b);  // a and c are 0: b is the nearest
    nNone += Weight(x);
    nSub += Weight(pSub[i]);
    nUp += Weight(pUp[i]);
    nAvg += Weight(pAvg[i]);
    nPaeth += Weight(pPaeth[i]);
  }
  for (size_t i = nLead; i < cbRow; ++i) {
    const uint8_t x = pRow[i], a = pRow[i - nBpp], b = pAbove[i], c = pAbove[i - nBpp];
    pSub[i] = static_cast<uint8_t>(x - a);
    pUp[i] = static_cast<uint8_t>(x - b);
    // The sum is taken as int, so its ninth bit survives: 200 and 100 average to 150.
    pAvg[i] = static_cast<uint8_t>(x - ((a + b) >> 1));
    pPaeth[i] = static_cast<uint8_t>(x - Paeth(a, b, c));
    nNone += Weight(x);
    nSub += Weight(pSub[i]);
    nUp += Weight(pUp[i]);
    nAvg += Weight(pAvg[i]);
    nPaeth += Weight(pPaeth[i]);
  }
  anSums[0] = nNone;
  anSums[1] = nSub;
  anSums[2] = nUp;
  anSums[3] = nAvg;
  anSums[4] = nPaeth;
}

// The filter type byte and the row filtered by the one whose bytes sum the
// least when taken as signed (libpng's choice for 8-bit images).
void FilterRow(const uint8_t* pRow, const uint8_t* pAbove, size_t cbRow, size_t nBpp, uint8_t* pCandidates,
               uint8_t* pOut) {
  uint32_t anSums[5];
  FilterFourWays(pRow, pAbove, cbRow, nBpp, pCandidates, anSums);
  int nBest = 0;
  for (int i = 1; i < 5; ++i) {
    // Strictly less, so a tie keeps the lower filter type.
    if (anSums[i] < anSums[nBest]) nBest = i;
  }
  pOut[0] = static_cast<uint8_t>(nBest);
  std::memcpy(pOut + 1, nBest == 0 ? pRow : pCandidates + (nBest - 1) * cbRow, cbRow);
}

}  // namespace

uint32_t ContextRowsFor(size_t cbRow, uint32_t nFirstRow) {
  // Rounded up: rows of 3000 bytes give 35768 / 3001 = 11, plus one row that serves only as the
  // row above.
  const size_t nFill = (kWindow + cbRow) / (cbRow + 1);  // filtered rows that fill the window
  return static_cast<uint32_t>(std::min<size_t>(nFirstRow, nFill + 1));
}

void ZlibHeader(int nLevel, uint8_t abHeader[2]) {
  const int nFlevel = nLevel <= 1 ? 0 : nLevel <= 5 ? 1 : nLevel == 6 ? 2 : 3;
  abHeader[0] = 0x78;  // deflate, 32 KiB window
  const int nFlags = nFlevel << 6;
  // Makes the two bytes a multiple of 31 as a big-endian number: level 4 gives 0x7840, remainder
  // 1, so 64 + 30 = 0x5E.
  abHeader[1] = static_cast<uint8_t>(nFlags + 31 - (0x78 * 256 + nFlags) % 31);
}

PNGBLOCKENCODER::PNGBLOCKENCODER(size_t cbRow, int nBytesPerPixel, int nLevel)
    : m_cbRow(cbRow), m_nBytesPerPixel(nBytesPerPixel), m_nLevel(nLevel) {}

PNGBLOCKENCODER::~PNGBLOCKENCODER() {
  if (m_bReady) deflateEnd(&m_stream);
}

void PNGBLOCKENCODER::Encode(PNGBLOCK* pBlock) {
  // Set first, so that every early return reports failure.
  pBlock->bFailed = true;
  if (!m_bReady) {
    // Raw deflate: the writer puts the zlib header and check around the blocks.
    if (deflateInit2(&m_stream, m_nLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return;
    m_bReady = true;
  } else if (deflateReset(&m_stream) != Z_OK) {
    return;
  }
  const size_t cbRow = m_cbRow;
  const size_t cbFilteredRow = cbRow + 1;
  const uint32_t nAll = pBlock->nContextRows + pBlock->nRows;
  // The first context row is only what the next one is filtered against,
  // unless the block starts the image.
  const uint32_t nFirstFiltered = pBlock->nContextRows > 0 ? 1 : 0;
  // The filtered rows, then four rows of scratch for the candidates.
  m_filtered.resize(cbFilteredRow * (nAll - nFirstFiltered) + 4 * cbRow);
  uint8_t* pCandidates = m_filtered.data() + cbFilteredRow * (nAll - nFirstFiltered);
  const std::vector<uint8_t> zeros(nFirstFiltered == 0 ? cbRow : 0);
  for (uint32_t y = nFirstFiltered; y < nAll; ++y) {
    const uint8_t* pRow = pBlock->rows.data() + cbRow * y;
    const uint8_t* pAbove = y == 0 ? zeros.data() : pRow - cbRow;
    FilterRow(pRow, pAbove, cbRow, static_cast<size_t>(m_nBytesPerPixel), pCandidates,
              m_filtered.data() + cbFilteredRow * (y - nFirstFiltered));
  }
  const size_t cbContext = cbFilteredRow * (pBlock->nContextRows - nFirstFiltered);
  const uint8_t* pOwn = m_filtered.data() + cbContext;
  const size_t cbOwn = cbFilteredRow * pBlock->nRows;
  if (cbContext > 0) {
    // The context's last bytes, up to the block's own. They equal what the inflater has just put
    // out, since a row's filter depends only on it and the row above, so matches may reach back
    // across the boundary.
    const size_t cbDictionary = std::min(cbContext, kWindow);
    if (deflateSetDictionary(&m_stream, pOwn - cbDictionary, static_cast<uInt>(cbDictionary)) != Z_OK) return;
  }
  pBlock->deflated.resize(deflateBound(&m_stream, static_cast<uLong>(cbOwn)) + 16);
  m_stream.next_in = const_cast<Bytef*>(pOwn);
  m_stream.avail_in = static_cast<uInt>(cbOwn);
  m_stream.next_out = pBlock->deflated.data();
  m_stream.avail_out = static_cast<uInt>(pBlock->deflated.size());
  // A sync flush ends on a whole byte without marking the final block, so the next piece can
  // follow directly; only the last block finishes the stream.
  const int nFlush = pBlock->bLast ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const int nResult = deflate(&m_stream, nFlush);
    // A sync flush is complete only if room is left over; a full buffer may mean output is still
    // pending.
    if (nResult == Z_STREAM_END || (nResult == Z_OK && nFlush == Z_SYNC_FLUSH && m_stream.avail_out > 0)) break;
    if (nResult != Z_OK && nResult != Z_BUF_ERROR) return;
    // Out of room: grow and go on.
    const size_t cbDone = pBlock->deflated.size() - m_stream.avail_out;
    pBlock->deflated.resize(pBlock->deflated.size() * 2);
    // The resize may have moved the buffer, so the output pointer is set anew past the bytes
    // already written.
    m_stream.next_out = pBlock->deflated.data() + cbDone;
    m_stream.avail_out = static_cast<uInt>(pBlock->deflated.size() - cbDone);
  }
  pBlock->deflated.resize(pBlock->deflated.size() - m_stream.avail_out);
  // Context rows are left out, as they count in their own block's check.
  pBlock->nAdler = static_cast<uint32_t>(adler32(1, pOwn, static_cast<uInt>(cbOwn)));
  pBlock->cbFiltered = cbOwn;
  pBlock->bFailed = false;
}
