#include "tools/ctconv/png/png_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kWindow = 32768;  // deflate's window, bytes

// A filtered byte's weight in libpng's choice: its distance from 0 taken as signed.
inline uint8_t Weight(uint8_t by) { return std::min(by, static_cast<uint8_t>(0 - by)); }

#ifdef __SSE2__
// Sixteen bytes' weights summed (psadbw against zero adds them up per half).
inline __m128i AddWeights(__m128i nSums, __m128i bytes) {
  const __m128i weights = _mm_min_epu8(bytes, _mm_sub_epi8(_mm_setzero_si128(), bytes));
  return _mm_add_epi64(nSums, _mm_sad_epu8(weights, _mm_setzero_si128()));
}

inline uint32_t TotalOf(__m128i nSums) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(nSums) + _mm_cvtsi128_si32(_mm_srli_si128(nSums, 8)));
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Paeth's nearest of a, b and c, sixteen bits a lane.
inline __m128i NearestOf(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
  const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
  const __m128i abc = _mm_add_epi16(bc, ac);
  const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
  // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
  const __m128i bUseA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                         _mm_set1_epi16(-1));
  const __m128i bUseB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
  const __m128i bOrC = _mm_or_si128(_mm_and_si128(bUseB, b), _mm_andnot_si128(bUseB, c));
  return _mm_or_si128(_mm_and_si128(bUseA, a), _mm_andnot_si128(bUseA, bOrC));
}
#endif

// Each filter over the bytes after the first pixel, where every neighbour
// exists, summing the weights as it goes; sixteen bytes at a time where the
// processor has SSE2 (every x86-64 one).
uint32_t FilterSub(const uint8_t* pRow, size_t nFrom, size_t cbRow, size_t nBpp, uint8_t* pOut) {
  size_t i = nFrom;
  uint32_t nSum = 0;
#ifdef __SSE2__
  __m128i nSums = _mm_setzero_si128();
  for (; i + 16 <= cbRow; i += 16) {
    const __m128i filtered = _mm_sub_epi8(Load(pRow + i), Load(pRow + i - nBpp));
    Store(pOut + i, filtered);
    nSums = AddWeights(nSums, filtered);
  }
  nSum = TotalOf(nSums);
#endif
  for (; i < cbRow; ++i) {
    pOut[i] = static_cast<uint8_t>(pRow[i] - pRow[i - nBpp]);
    nSum += Weight(pOut[i]);
  }
  return nSum;
}

uint32_t FilterUp(const uint8_t* pRow, const uint8_t* pAbove, size_t cbRow, uint8_t* pOut) {
  size_t i = 0;
  uint32_t nSum = 0;
#ifdef __SSE2__
  __m128i nSums = _mm_setzero_si128();
  for (; i + 16 <= cbRow; i += 16) {
    const __m128i filtered = _mm_sub_epi8(Load(pRow + i), Load(pAbove + i));
    Store(pOut + i, filtered);
    nSums = AddWeights(nSums, filtered);
  }
  nSum = TotalOf(nSums);
#endif
  for (; i < cbRow; ++i) {
    pOut[i] = static_cast<uint8_t>(pRow[i] - pAbove[i]);
    nSum += Weight(pOut[i]);
  }
  return nSum;
}

uint32_t FilterAverage(const uint8_t* pRow, const uint8_t* pAbove, size_t nFrom, size_t cbRow, size_t nBpp,
                       uint8_t* pOut) {
  size_t i = nFrom;
  uint32_t nSum = 0;
#ifdef __SSE2__
  __m128i nSums = _mm_setzero_si128();
  for (; i + 16 <= cbRow; i += 16) {
    const __m128i a = Load(pRow + i - nBpp), b = Load(pAbove + i);
    // pavgb rounds up; the filter rounds down.
    const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    const __m128i filtered = _mm_sub_epi8(Load(pRow + i), average);
    Store(pOut + i, filtered);
    nSums = AddWeights(nSums, filtered);
  }
  nSum = TotalOf(nSums);
#endif
  for (; i < cbRow; ++i) {
    pOut[i] = static_cast<uint8_t>(pRow[i] - ((pRow[i - nBpp] + pAbove[i]) >> 1));
    nSum += Weight(pOut[i]);
  }
  return nSum;
}

uint32_t FilterPaeth(const uint8_t* pRow, const uint8_t* pAbove, size_t nFrom, size_t cbRow, size_t nBpp,
                     uint8_t* pOut) {
  size_t i = nFrom;
  uint32_t nSum = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128i nSums = _mm_setzero_si128();
  for (; i + 16 <= cbRow; i += 16) {
    const __m128i a = Load(pRow + i - nBpp), b = Load(pAbove + i), c = Load(pAbove + i - nBpp);
    const __m128i nearLow = NearestOf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i nearHigh = NearestOf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    const __m128i filtered = _mm_sub_epi8(Load(pRow + i), _mm_packus_epi16(nearLow, nearHigh));
    Store(pOut + i, filtered);
    nSums = AddWeights(nSums, filtered);
  }
  nSum = TotalOf(nSums);
#endif
  for (; i < cbRow; ++i) {
    const int a = pRow[i - nBpp], b = pAbove[i], c = pAbove[i - nBpp];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int nNearest = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    pOut[i] = static_cast<uint8_t>(pRow[i] - nNearest);
    nSum += Weight(pOut[i]);
  }
  return nSum;
}

uint32_t SumWeights(const uint8_t* pRow, size_t cbRow) {
  size_t i = 0;
  uint32_t nSum = 0;
#ifdef __SSE2__
  __m128i nSums = _mm_setzero_si128();
  for (; i + 16 <= cbRow; i += 16) nSums = AddWeights(nSums, Load(pRow + i));
  nSum = TotalOf(nSums);
#endif
  for (; i < cbRow; ++i) nSum += Weight(pRow[i]);
  return nSum;
}

// The row filtered four ways into pCandidates (sub, up, average, Paeth, each
// cbRow bytes); the sums of their bytes' weights, none's first.
void FilterFourWays(const uint8_t* pRow, const uint8_t* pAbove, size_t cbRow, size_t nBpp, uint8_t* pCandidates,
                    uint32_t anSums[5]) {
  uint8_t* pSub = pCandidates;
  uint8_t* pUp = pCandidates + cbRow;
  uint8_t* pAvg = pCandidates + 2 * cbRow;
  uint8_t* pPaeth = pCandidates + 3 * cbRow;
  // The first pixel has no left neighbour: a and c are 0.
  const size_t nLead = std::min(nBpp, cbRow);
  uint32_t nSub = 0, nAvg = 0;
  for (size_t i = 0; i < nLead; ++i) {
    pSub[i] = pRow[i];
    pAvg[i] = static_cast<uint8_t>(pRow[i] - (pAbove[i] >> 1));
    nSub += Weight(pSub[i]);
    nAvg += Weight(pAvg[i]);
  }
  anSums[0] = SumWeights(pRow, cbRow);
  anSums[1] = nSub + FilterSub(pRow, nLead, cbRow, nBpp, pSub);
  anSums[2] = FilterUp(pRow, pAbove, cbRow, pUp);
  anSums[3] = nAvg + FilterAverage(pRow, pAbove, nLead, cbRow, nBpp, pAvg);
  // Paeth's first pixel is up's: b is the nearest of 0, b and 0.
  std::memcpy(pPaeth, pUp, nLead);
  uint32_t nPaeth = 0;
  for (size_t i = 0; i < nLead; ++i) nPaeth += Weight(pPaeth[i]);
  anSums[4] = nPaeth + FilterPaeth(pRow, pAbove, nLead, cbRow, nBpp, pPaeth);
}

// The filter type byte and the row filtered by the one whose bytes sum the
// least when taken as signed (libpng's choice for 8-bit images).
void FilterRow(const uint8_t* pRow, const uint8_t* pAbove, size_t cbRow, size_t nBpp, uint8_t* pCandidates,
               uint8_t* pOut) {
  uint32_t anSums[5];
  FilterFourWays(pRow, pAbove, cbRow, nBpp, pCandidates, anSums);
  int nBest = 0;
  for (int i = 1; i < 5; ++i) {
    if (anSums[i] < anSums[nBest]) nBest = i;
  }
  pOut[0] = static_cast<uint8_t>(nBest);
  std::memcpy(pOut + 1, nBest == 0 ? pRow : pCandidates + (nBest - 1) * cbRow, cbRow);
}

}  // namespace

uint32_t ContextRowsFor(size_t cbRow, uint32_t nFirstRow) {
  const size_t nFill = (kWindow + cbRow) / (cbRow + 1);  // filtered rows that fill the window
  return static_cast<uint32_t>(std::min<size_t>(nFirstRow, nFill + 1));
}

void ZlibHeader(int nLevel, uint8_t abHeader[2]) {
  const int nFlevel = nLevel <= 1 ? 0 : nLevel <= 5 ? 1 : nLevel == 6 ? 2 : 3;
  abHeader[0] = 0x78;  // deflate, 32 KiB window
  const int nFlags = nFlevel << 6;
  abHeader[1] = static_cast<uint8_t>(nFlags + 31 - (0x78 * 256 + nFlags) % 31);
}

PNGBLOCKENCODER::PNGBLOCKENCODER(size_t cbRow, int nBytesPerPixel, int nLevel)
    : m_cbRow(cbRow), m_nBytesPerPixel(nBytesPerPixel), m_nLevel(nLevel) {}

PNGBLOCKENCODER::~PNGBLOCKENCODER() {
  if (m_bReady) deflateEnd(&m_stream);
}

void PNGBLOCKENCODER::Encode(PNGBLOCK* pBlock) {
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
    const size_t cbDictionary = std::min(cbContext, kWindow);
    if (deflateSetDictionary(&m_stream, pOwn - cbDictionary, static_cast<uInt>(cbDictionary)) != Z_OK) return;
  }
  pBlock->deflated.resize(deflateBound(&m_stream, static_cast<uLong>(cbOwn)) + 16);
  m_stream.next_in = const_cast<Bytef*>(pOwn);
  m_stream.avail_in = static_cast<uInt>(cbOwn);
  m_stream.next_out = pBlock->deflated.data();
  m_stream.avail_out = static_cast<uInt>(pBlock->deflated.size());
  const int nFlush = pBlock->bLast ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const int nResult = deflate(&m_stream, nFlush);
    if (nResult == Z_STREAM_END || (nResult == Z_OK && nFlush == Z_SYNC_FLUSH && m_stream.avail_out > 0)) break;
    if (nResult != Z_OK && nResult != Z_BUF_ERROR) return;
    // Out of room: grow and go on.
    const size_t cbDone = pBlock->deflated.size() - m_stream.avail_out;
    pBlock->deflated.resize(pBlock->deflated.size() * 2);
    m_stream.next_out = pBlock->deflated.data() + cbDone;
    m_stream.avail_out = static_cast<uInt>(pBlock->deflated.size() - cbDone);
  }
  pBlock->deflated.resize(pBlock->deflated.size() - m_stream.avail_out);
  pBlock->nAdler = static_cast<uint32_t>(adler32(1, pOwn, static_cast<uInt>(cbOwn)));
  pBlock->cbFiltered = cbOwn;
  pBlock->bFailed = false;
}
