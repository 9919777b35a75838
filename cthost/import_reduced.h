// A scaled import that averages (CTHOST_SCALE_BOX) where it shrinks.
#pragma once

#include "cthost/box_reduce.h"
#include "cthost/import_run.h"

// True when the plan is a scaled import the handle averages: the box filter
// is set and the size shrinks at least one way.
bool WantsAveragedReduce(const CTHOST* pHost, const IMPORTPLAN& plan);

// The import an averaged plan reads, in the plan's order: the whole image
// (stored by rows), or the filter's scaling to up to four times the size
// (stored by columns).
IMPORTPLAN PlanAveragedSource(const CTHOST_INFO& info, const IMPORTPLAN& plan);

// The source's rows, in the order they come (from the top or from the
// bottom, told by the first), averaged into the plan's rows, which go to
// the next sink numbered from the top, in the same direction.
class AVERAGINGSINK final : public ROWSINK {
 public:
  explicit AVERAGINGSINK(ROWSINK* pNext) : m_pNext(pNext) {}
  // False when the sizes cannot be averaged.
  bool Start(const IMPORTPLAN& source, const IMPORTPLAN& plan);
  bool TakeRow(int32_t nRow, const uint8_t* pPixels) override;

 private:
  ROWSINK* m_pNext;
  BOXREDUCER m_reducer;
  int32_t m_nSourceRows = 0;
  int32_t m_nRows = 0;
  int32_t m_nSeen = 0;
  bool m_bFromBottom = false;
};

// Every row of the plan's size, each the average of the source area it
// covers, in the plan's order: CTHOST_OK or the failure, recorded on the handle.
int ImportAveraged(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser);
