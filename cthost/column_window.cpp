/*
 * Serves single samples of a file stored by columns out of a buffer that holds one run of
 * positions for every segment, a segment being one separation of one stored line. Start must
 * succeed first: it fixes the run's length and sizes the buffers. ReadSampleAnywhere splits an
 * offset into line, separation and position, and has Fill replace the whole run when the position
 * lies outside it; the valid counts Fill leaves decide what may be served.
 */
#include "cthost/column_window.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kShortestRun = 16;                  // positions, or fewer in a shorter line

}  // namespace

bool COLUMNWINDOW::Start(const CTINFO& geometry, int64_t cbMost) {
  const int64_t nSegments = int64_t{geometry.nLines} * geometry.nSeparations;
  if (nSegments <= 0 || geometry.nPadded <= 0) return false;
  // The budget is shared equally: 32 MiB over 4000 lines of 4 separations gives 33554432 / 16000 =
  // 2097 positions, cut to the line's own length if that is shorter.
  const int64_t nRun = std::min<int64_t>(geometry.nPadded, std::max<int64_t>(kShortestRun, cbMost / nSegments));
  // Only the raised minimum can go over the budget, as the quotient is rounded down.
  if (nRun * nSegments > cbMost) return false;
  m_cbLine = geometry.cbLine;
  m_nPadded = geometry.nPadded;
  m_nSeparations = geometry.nSeparations;
  m_nLines = geometry.nLines;
  m_nRun = static_cast<int32_t>(nRun);
  m_nFirst = -1;
  m_nSegments = nSegments;
  m_nLastSegment = -1;
  m_samples.assign(static_cast<size_t>(nRun * nSegments), 0);
  m_nValid.assign(static_cast<size_t>(nSegments), 0);
  return true;
}

void COLUMNWINDOW::Fill(CTSOURCE* pSource, int32_t nFirst) {
  const int32_t nRun = std::min(m_nRun, m_nPadded - nFirst);
  // One read a stored line, from the run's start in its first separation to
  // its end in the last, the separations' runs copied out of it: a system
  // call a line rather than one a separation.
  const int64_t cbSpan = int64_t{m_nSeparations - 1} * m_nPadded + nRun;
  m_span.resize(static_cast<size_t>(cbSpan));
  for (int32_t nLine = 0; nLine < m_nLines; ++nLine) {
    const int64_t nAt = CT_HEADER_SIZE + nLine * m_cbLine + nFirst;
    const int64_t cbRead = std::max<int64_t>(pSource->ReadAt(nAt, m_span.data(), cbSpan), 0);
    for (int32_t s = 0; s < m_nSeparations; ++s) {
      const size_t nSegment = static_cast<size_t>(nLine) * m_nSeparations + s;
      const int64_t nFrom = int64_t{s} * m_nPadded;
      // After a short read the later separations lose their samples first: with 1000 padded
      // positions, a run of 100 and 1050 bytes read, separation 0 has 100 valid, separation 1 has
      // 50 and separation 2 none.
      const int64_t cbValid = std::clamp<int64_t>(cbRead - nFrom, 0, nRun);
      std::memcpy(m_samples.data() + nSegment * m_nRun, m_span.data() + nFrom, static_cast<size_t>(cbValid));
      m_nValid[nSegment] = static_cast<int32_t>(cbValid);
    }
  }
  m_nFirst = nFirst;
}

bool COLUMNWINDOW::ReadSampleAnywhere(CTSOURCE* pSource, int64_t nOffset, uint8_t* pbySample) {
  const int64_t nData = nOffset - CT_HEADER_SIZE;
  if (m_nRun <= 0 || nData < 0 || nData >= m_nLines * m_cbLine) return false;
  const int64_t nLine = nData / m_cbLine;
  const int32_t nWithin = static_cast<int32_t>(nData - nLine * m_cbLine);
  const int32_t s = nWithin / m_nPadded;
  const int32_t nPosition = nWithin - s * m_nPadded;
  // The new run starts at the position asked for, so rising positions use all of it, while a step
  // back before its start reads every line again.
  if (m_nFirst < 0 || nPosition < m_nFirst || nPosition >= m_nFirst + m_nRun) Fill(pSource, nPosition);
  const int64_t nSegment = nLine * m_nSeparations + s;
  m_nLastOffset = nOffset;
  m_nLastSegment = nSegment;
  m_nAt = nPosition - m_nFirst;
  if (m_nAt >= m_nValid[static_cast<size_t>(nSegment)]) return false;  // past what the file held
  *pbySample = m_samples[static_cast<size_t>(nSegment) * m_nRun + m_nAt];
  return true;
}
