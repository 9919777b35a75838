// A window onto the stored lines of a file stored by columns, for a source
// that reads by offset. The filter reads such a file one sample at a time,
// each row taking one sample from every stored line at the same position,
// the positions rising through an import; the window holds the same run of
// positions of every stored line and separation, read one run at a time, so
// a sample costs a copy and the file is never held whole.
#pragma once

#include <cstdint>
#include <vector>

#include "ct/ctformat.h"
#include "cthost/source.h"

class COLUMNWINDOW {
 public:
  // Sized for the file's geometry within cbMost bytes: false when even the
  // smallest run would take more (the file is then read some other way).
  static constexpr int64_t kMostBytes = int64_t{32} << 20;
  bool Start(const CTINFO& geometry, int64_t cbMost = kMostBytes);
  bool Active() const { return m_nRun > 0; }
  // The sample at nOffset into *pbySample: true when the window serves it
  // (reading the run that holds it when needed), false when the caller must
  // read it itself (outside the stored samples, or past a short read).
  bool ReadSample(CTSOURCE* pSource, int64_t nOffset, uint8_t* pbySample) {
    // Mostly the same position of the next (or the last) stored line as the
    // sample before: the same place in the next segment, without dividing.
    const int64_t nStep = nOffset - m_nLastOffset;
    if (m_nLastSegment >= 0 && (nStep == m_cbLine || nStep == -m_cbLine)) {
      const int64_t nSegment = m_nLastSegment + (nStep > 0 ? m_nSeparations : -m_nSeparations);
      if (nSegment >= 0 && nSegment < m_nSegments && m_nAt < m_nValid[static_cast<size_t>(nSegment)]) {
        m_nLastOffset = nOffset;
        m_nLastSegment = nSegment;
        *pbySample = m_samples[static_cast<size_t>(nSegment) * m_nRun + m_nAt];
        return true;
      }
    }
    return ReadSampleAnywhere(pSource, nOffset, pbySample);
  }

 private:
  bool ReadSampleAnywhere(CTSOURCE* pSource, int64_t nOffset, uint8_t* pbySample);
  void Fill(CTSOURCE* pSource, int32_t nFirst);

  int64_t m_cbLine = 0;
  int32_t m_nPadded = 0;
  int32_t m_nSeparations = 0;
  int32_t m_nLines = 0;
  int32_t m_nRun = 0;        // positions a run holds
  int32_t m_nFirst = -1;     // the run's first position; -1 before the first
  std::vector<uint8_t> m_samples;   // run bytes per stored line and separation
  std::vector<int32_t> m_nValid;    // of each, the bytes a read gave
  std::vector<uint8_t> m_span;      // one stored line's runs as read
  int64_t m_nSegments = 0;           // stored lines x separations
  // The sample served last: its offset, segment and place in the run.
  int64_t m_nLastOffset = 0;
  int64_t m_nLastSegment = -1;
  int32_t m_nAt = 0;
};
