// What an import request asks of the open file: the caller's size and depth,
// the filter's depth, the region or scaled size, and the order of the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cthost/host_state.h"

// The default band: a few MiB of rows, at least one.
constexpr size_t kImportBandBytes = size_t{4} << 20;
inline int64_t DefaultBandRows(size_t cbRow) {
  const size_t nRows = kImportBandBytes / (cbRow > 0 ? cbRow : 1);
  return nRows > 0 ? static_cast<int64_t>(nRows) : 1;
}

struct IMPORTPLAN {
  int32_t nWidth = 0;  // rows the caller gets: nWidth pixels at nDepth bits
  int32_t nHeight = 0;
  int nDepth = 0;
  int nFilterDepth = 0;  // 24 for the luma of a colour file, 32 for a colour conversion
  cmsHTRANSFORM hColour = nullptr;  // the filter's inks to the caller's depth, when managed
  std::shared_ptr<void> colourKept;  // hColour's owner, for as long as the plan lives
  bool bScaled = false;
  RECT rcRegion{};  // inclusive, y from the top; the whole image when none was asked
  bool bTopFirst = false;  // the caller wants rows from the top
  bool bFilterTopFirst = false;  // the filter delivers this file's rows from the top
  int32_t nBandRows = 0;
  size_t cbRow = 0;  // bytes of one packed row
};

// Checks the request against the open file and fills the plan: CTHOST_OK, or
// the failure recorded on the handle.
int PlanImport(CTHOST* pHost, const CTHOST_IMPORT* pRequest, IMPORTPLAN* pPlan);
