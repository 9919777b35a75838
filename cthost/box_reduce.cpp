/*
 * Averages the rows of an image into a smaller or larger one, in whole-number arithmetic until one
 * rounding division per sample. Start works out the overlap weights across, refuses sizes whose
 * sums could overflow, and picks 32-bit or 64-bit sums. It has to return true before rows are
 * added. From then on each source row is summed across into m_rowSums, added with its vertical
 * weight to the destination rows it touches, and those it completes are divided out into m_done.
 * Open destination rows live in a ring indexed by row number modulo m_nOpenRows.
 */
#include "cthost/box_reduce.h"

#include <numeric>

// Five source pixels onto two: a source pixel is 2 units wide and a destination pixel 5.
// Destination pixel 0 spans 0 to 5 and gets weights 2, 2, 1 from source pixel 0 on; pixel 1 spans
// 5 to 10 and gets 1, 2, 2 from source pixel 2 on. Pixel 2 is thus shared, and both sets add up to
// 5.
void BOXAXIS::Map(int32_t nSource, int32_t nDestination) {
  nFirst.assign(static_cast<size_t>(nDestination), 0);
  nSpan.assign(static_cast<size_t>(nDestination), 0);
  nWeightAt.assign(static_cast<size_t>(nDestination), 0);
  nWeights.clear();
  // Units where a source pixel is nDestination / g wide and a destination pixel nSource / g.
  const int32_t g = std::gcd(nSource, nDestination);
  const int64_t nSourceUnits = nDestination / g;
  const int64_t nDestinationUnits = nSource / g;
  nUnits = nDestinationUnits;
  for (int32_t j = 0; j < nDestination; ++j) {
    const int64_t nLeft = j * nDestinationUnits;
    const int64_t nRight = nLeft + nDestinationUnits;
    const int32_t nFirstPixel = static_cast<int32_t>(nLeft / nSourceUnits);
    nFirst[j] = nFirstPixel;
    nWeightAt[j] = nWeights.size();
    for (int64_t i = nFirstPixel; i < nSource && i * nSourceUnits < nRight; ++i) {
      // The overlap is clipped to the destination pixel on both sides, so a source pixel
      // straddling an edge gives each neighbour only its own part.
      const int64_t nFrom = i * nSourceUnits > nLeft ? i * nSourceUnits : nLeft;
      const int64_t nTo = (i + 1) * nSourceUnits < nRight ? (i + 1) * nSourceUnits : nRight;
      nWeights.push_back(static_cast<uint32_t>(nTo - nFrom));
    }
    nSpan[j] = static_cast<int32_t>(nWeights.size() - nWeightAt[j]);
  }
}

bool BOXREDUCER::Start(int32_t nSrcWidth, int32_t nSrcHeight, int32_t nDstWidth, int32_t nDstHeight,
                       int nChannels) {
  if (nSrcWidth <= 0 || nSrcHeight <= 0 || nDstWidth <= 0 || nDstHeight <= 0 ||
      (nChannels != 1 && nChannels != 3 && nChannels != 4)) {
    return false;
  }
  m_across.Map(nSrcWidth, nDstWidth);
  const int32_t g = std::gcd(nSrcHeight, nDstHeight);
  m_nSrcRowUnits = nDstHeight / g;
  m_nDstRowUnits = nSrcHeight / g;
  // A row summed across holds up to 255 x a destination pixel's width in 32
  // bits; a destination sum up to 255 x its area in 64.
  uint64_t nTotal = 0;
  uint64_t nMaxSum = 0;
  // The axis and row units are needed for this test, so they are already replaced when it refuses;
  // rows may be added only after a Start that returned true.
  if (static_cast<uint64_t>(m_across.nUnits) * 255 > UINT32_MAX ||
      __builtin_mul_overflow(static_cast<uint64_t>(m_across.nUnits), static_cast<uint64_t>(m_nDstRowUnits),
                             &nTotal) ||
      __builtin_mul_overflow(nTotal, uint64_t{255}, &nMaxSum)) {
    return false;
  }
  m_nSrcHeight = nSrcHeight;
  m_nDstHeight = nDstHeight;
  m_nChannels = nChannels;
  m_nTotal = nTotal;
  m_nSrcRow = 0;
  m_nNextEmit = 0;
  m_cbDstRow = static_cast<size_t>(nDstWidth) * static_cast<size_t>(nChannels);
  // Open rows at once: those one source row covers, and the one it shares with the next.
  m_nOpenRows = static_cast<int32_t>((static_cast<int64_t>(nDstHeight) + nSrcHeight - 1) / nSrcHeight + 1);
  m_rowSums.assign(m_cbDstRow, 0);
  // 32-bit sums where a pixel's can reach no further (most reductions).
  const size_t cbOpen = m_cbDstRow * static_cast<size_t>(m_nOpenRows);
  // Both are emptied first because AddDown and Finish tell which ring is in use by whether
  // m_open32 is empty.
  m_open.clear();
  m_open32.clear();
  // Half the total is counted in because FinishRow adds it before dividing. Reducing 5 x 5 to 2 x
  // 2 gives a total of 25 and a largest sum of 6375, far within 32 bits.
  if (nMaxSum + nTotal / 2 <= UINT32_MAX) {
    m_open32.assign(cbOpen, 0);
  } else {
    m_open.assign(cbOpen, 0);
  }
  m_done.assign(m_cbDstRow, 0);
  return true;
}

namespace {

// One source row summed across into nDstWidth x kChannels weighted sums.
template <int kChannels>
void SumRowAcross(const BOXAXIS& across, const uint8_t* pRow, uint32_t* pSums) {
  const size_t nDstWidth = across.nFirst.size();
  for (size_t j = 0; j < nDstWidth; ++j) {
    const uint8_t* pSource = pRow + static_cast<size_t>(across.nFirst[j]) * kChannels;
    const uint32_t* pWeight = across.nWeights.data() + across.nWeightAt[j];
    const int32_t nSpan = across.nSpan[j];
    // 32 bits are enough: the weights of one destination pixel add up to nUnits, and Start refused
    // any nUnits that overflows when multiplied by 255.
    uint32_t sum[kChannels] = {};
    for (int32_t i = 0; i < nSpan; ++i) {
      for (int c = 0; c < kChannels; ++c) sum[c] += pWeight[i] * pSource[c];
      pSource += kChannels;
    }
    for (int c = 0; c < kChannels; ++c) pSums[j * kChannels + c] = sum[c];
  }
}

}  // namespace

void BOXREDUCER::SumAcross(const uint8_t* pRow) {
  switch (m_nChannels) {
    case 1: return SumRowAcross<1>(m_across, pRow, m_rowSums.data());
    case 3: return SumRowAcross<3>(m_across, pRow, m_rowSums.data());
    // Four channels, since Start accepts only 1, 3 or 4.
    default: return SumRowAcross<4>(m_across, pRow, m_rowSums.data());
  }
}

namespace {

template <typename SUM>
void AddRowDown(const uint32_t* pRowSums, uint32_t nWeight, SUM* pOpen, size_t n) {
  // The cast comes before the multiplication, so with 64-bit sums the product is 64-bit too and
  // loses no high bits.
  for (size_t i = 0; i < n; ++i) pOpen[i] += static_cast<SUM>(pRowSums[i]) * nWeight;
}

template <typename SUM>
void FinishRow(SUM* pOpen, uint64_t nTotal, uint8_t* pDone, size_t n) {
  const SUM nDivisor = static_cast<SUM>(nTotal);
  const SUM nHalf = nDivisor / 2;
  for (size_t i = 0; i < n; ++i) {
    // Rounds to nearest: a sum of 38 over a total of 25 gives (38 + 12) / 25 = 2. A full-white sum
    // of 255 x the total still gives 255, so the narrowing to a byte loses nothing.
    pDone[i] = static_cast<uint8_t>((pOpen[i] + nHalf) / nDivisor);
    pOpen[i] = 0;  // the ring's slot is the next row's
  }
}

}  // namespace

void BOXREDUCER::AddDown(int32_t nDstRow, uint32_t nWeight) {
  // When shrinking 5 rows to 2 the ring has 2 slots; when enlarging 2 to 5 it has 4, and
  // destination row 4 reuses slot 0 after row 0 was finished and zeroed.
  const size_t nAt = m_cbDstRow * static_cast<size_t>(nDstRow % m_nOpenRows);
  if (m_open32.empty()) {
    AddRowDown(m_rowSums.data(), nWeight, m_open.data() + nAt, m_cbDstRow);
  } else {
    AddRowDown(m_rowSums.data(), nWeight, m_open32.data() + nAt, m_cbDstRow);
  }
}

void BOXREDUCER::Finish(int32_t nDstRow) {
  const size_t nAt = m_cbDstRow * static_cast<size_t>(nDstRow % m_nOpenRows);
  if (m_open32.empty()) {
    FinishRow(m_open.data() + nAt, m_nTotal, m_done.data(), m_cbDstRow);
  } else {
    FinishRow(m_open32.data() + nAt, m_nTotal, m_done.data(), m_cbDstRow);
  }
}
