// The averaging reduce: rows of a source image, from the top, averaged into
// the rows of a destination image. Each destination pixel is the mean of the
// source area it covers, a pixel covered in part weighted by its share, so
// the result is what an exact area average of the source gives, rounded.
// Holds the destination rows still open (one or two when shrinking), never
// the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Across a row: destination pixel j takes source pixels nFirst[j] on, with
// weights from nWeightAt[j] on, nSpan[j] of them: the lengths they share, in
// units where a source pixel is the destination's count wide and a
// destination pixel the source's, both divided by their greatest common
// divisor. The weights of one destination pixel add up to nUnits.
struct BOXAXIS {
  int64_t nUnits = 0;
  std::vector<int32_t> nFirst;
  std::vector<int32_t> nSpan;
  std::vector<size_t> nWeightAt;
  std::vector<uint32_t> nWeights;

  void Map(int32_t nSource, int32_t nDestination);
};

class BOXREDUCER {
 public:
  // False when the sizes are not positive or the sums could overflow.
  bool Start(int32_t nSrcWidth, int32_t nSrcHeight, int32_t nDstWidth, int32_t nDstHeight,
             int nChannels);
  // Source row nSrcRow (the rows come in order from 0): emit(nDstRow, pPixels)
  // for each destination row it completes; false when emit returns false.
  template <typename EMIT>
  bool AddRow(const uint8_t* pRow, EMIT emit);

 private:
  void SumAcross(const uint8_t* pRow);
  void AddDown(int32_t nDstRow, uint32_t nWeight);
  void Finish(int32_t nDstRow);

  int32_t m_nSrcHeight = 0;
  int32_t m_nDstHeight = 0;
  int64_t m_nSrcRowUnits = 0;  // a source row's height in the units down, as across
  int64_t m_nDstRowUnits = 0;
  int m_nChannels = 0;
  size_t m_cbDstRow = 0;
  BOXAXIS m_across;
  int32_t m_nSrcRow = 0;     // the next source row
  int32_t m_nNextEmit = 0;   // the next destination row to complete
  uint64_t m_nTotal = 0;     // every destination pixel's weight: source width x height
  std::vector<uint32_t> m_rowSums;          // one source row summed across, per destination sample
  std::vector<uint64_t> m_open;             // open destination rows' sums, a ring of m_nOpenRows,
  std::vector<uint32_t> m_open32;           //   in one of these
  int32_t m_nOpenRows = 0;
  std::vector<uint8_t> m_done;              // the row being handed on
};

template <typename EMIT>
bool BOXREDUCER::AddRow(const uint8_t* pRow, EMIT emit) {
  if (m_nSrcRow >= m_nSrcHeight) return true;
  SumAcross(pRow);
  // The destination rows this source row covers, each by its overlap.
  const int64_t nTop = m_nSrcRow * m_nSrcRowUnits;
  const int64_t nBottom = nTop + m_nSrcRowUnits;
  for (int64_t r = nTop / m_nDstRowUnits; r < m_nDstHeight && r * m_nDstRowUnits < nBottom; ++r) {
    const int64_t nFrom = r * m_nDstRowUnits > nTop ? r * m_nDstRowUnits : nTop;
    const int64_t nTo = (r + 1) * m_nDstRowUnits < nBottom ? (r + 1) * m_nDstRowUnits : nBottom;
    AddDown(static_cast<int32_t>(r), static_cast<uint32_t>(nTo - nFrom));
  }
  ++m_nSrcRow;
  // A destination row is complete once the source rows have passed its bottom.
  while (m_nNextEmit < m_nDstHeight && (m_nNextEmit + 1) * m_nDstRowUnits <= m_nSrcRow * m_nSrcRowUnits) {
    Finish(m_nNextEmit);
    if (!emit(m_nNextEmit, m_done.data())) return false;
    ++m_nNextEmit;
  }
  return true;
}
