// The caller's progress function over a whole import or export: the work is
// counted in rows, the function hears each new whole percent.
#pragma once

#include <cstdint>

#include "cthost/cthost.h"

struct PROGRESSMETER {
  CTHOST_PROGRESSPROC pfnProgress = nullptr;
  void* pUser = nullptr;
  int64_t nTotal = 1;
  int64_t nDone = 0;
  int nLastPercent = -1;

  // Counts nRows more done; false when the caller cancels.
  bool Advance(int64_t nRows) {
    nDone += nRows;
    if (pfnProgress == nullptr) return true;
    const int nPercent = nTotal > 0 ? static_cast<int>(nDone * 100 / nTotal) : 100;
    if (nPercent == nLastPercent) return true;
    nLastPercent = nPercent;
    return pfnProgress(pUser, nPercent > 100 ? 100 : nPercent) != 0;
  }
};
