/*
 * Turns an import request into the plan the import functions run on, without reading any pixels.
 * Depth is settled first, since it decides whether the filter's rows need converting, then the
 * region or scaled size, and from these the row size, row order and band. The first thing wrong is
 * recorded on the handle and ends the planning.
 */
#include "cthost/import_plan.h"

#include <algorithm>
#include <string>

namespace {

std::string SizeText(int32_t nWidth, int32_t nHeight) {
  return std::to_string(nWidth) + " x " + std::to_string(nHeight);
}

}  // namespace

int PlanImport(CTHOST* pHost, const CTHOST_IMPORT* pRequest, IMPORTPLAN* pPlan) {
  if (pRequest == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the import request is null");
  if (!pHost->file) return Fail(pHost, CTHOST_ERR_STATE, "no file is open");
  const CTHOST_INFO& info = pHost->file->info;
  const CTHOST_IMPORT& request = *pRequest;
  // Built locally and copied out at the end, so a refused request leaves the caller's plan as it
  // was.
  IMPORTPLAN plan;

  plan.nDepth = request.nDepth == 0 ? info.nDepth : request.nDepth;
  if (plan.nDepth != 8 && plan.nDepth != 24 && plan.nDepth != 32) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT,
                "the depth " + std::to_string(request.nDepth) + " is not 0, 8, 24 or 32");
  }
  // Grey from a colour file is made from 24-bit rows: a 32-bit file asked for at 8 gets 24 here,
  // while an 8-bit file stays at 8.
  plan.nFilterDepth = plan.nDepth == 8 && info.nDepth != 8 ? 24 : plan.nDepth;
  // Managed colour replaces that choice: the filter must deliver all four inks for the transform
  // to work on, so its depth goes back to 32.
  if (pHost->colour && pHost->colour->Managed() && info.nDepth == 32 && plan.nDepth != 32) {
    std::string why;
    const int nCode = pHost->colour->Prepare(32, plan.nDepth, &why);
    if (nCode != CTHOST_OK) return Fail(pHost, nCode, why);
    // The plan shares ownership of the transform, which keeps the bare handle taken from it valid
    // while the plan or a copy of it lives.
    plan.colourKept = pHost->colour->KeepTransform(32, plan.nDepth);
    plan.hColour = plan.colourKept.get();
    plan.nFilterDepth = 32;
  }
  if (request.nOrder != CTHOST_ORDER_ANY && request.nOrder != CTHOST_ORDER_TOP_FIRST) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT, "the order " + std::to_string(request.nOrder) + " is not 0 or 1");
  }
  if (request.nBandRows < 0) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT, "the band of " + std::to_string(request.nBandRows) + " rows is negative");
  }

  // One nonzero side is enough to ask for scaling, so 100 x 0 is refused and no height is worked
  // out from the width.
  const bool bScaleAsked = request.nScaleWidth != 0 || request.nScaleHeight != 0;
  if (bScaleAsked && (request.nScaleWidth <= 0 || request.nScaleHeight <= 0)) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT,
                "the scaled size " + SizeText(request.nScaleWidth, request.nScaleHeight) +
                    " is not positive both ways");
  }
  if (bScaleAsked && request.bRegion != 0) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT, "a scaled import takes the whole image, not a region");
  }
  // Edges are inclusive, so a 1000-pixel width gives a right edge of 999. A scaled import keeps
  // this whole-image rectangle.
  plan.rcRegion = RECT{0, 0, info.nWidth - 1, info.nHeight - 1};
  if (bScaleAsked) {
    plan.bScaled = true;
    plan.nWidth = request.nScaleWidth;
    plan.nHeight = request.nScaleHeight;
  } else {
    if (request.bRegion != 0) {
      RECT& rc = plan.rcRegion;
      // Edges beyond the image are clipped: in a 100-pixel width, -10 to 200 becomes 0 to 99. A
      // region wholly outside ends up inverted, as 120 to 200 becomes 120 to 99, and is refused
      // below.
      rc.left = std::max<int32_t>(request.nLeft, 0);
      rc.top = std::max<int32_t>(request.nTop, 0);
      rc.right = std::min<int32_t>(request.nRight, info.nWidth - 1);
      rc.bottom = std::min<int32_t>(request.nBottom, info.nHeight - 1);
      if (rc.left > rc.right || rc.top > rc.bottom) {
        return Fail(pHost, CTHOST_ERR_REGION,
                    "the region " + std::to_string(request.nLeft) + "," + std::to_string(request.nTop) +
                        " to " + std::to_string(request.nRight) + "," + std::to_string(request.nBottom) +
                        " lies outside the " + SizeText(info.nWidth, info.nHeight) + " image");
      }
    }
    plan.nWidth = plan.rcRegion.right - plan.rcRegion.left + 1;
    plan.nHeight = plan.rcRegion.bottom - plan.rcRegion.top + 1;
  }
  // The filter's rows at 32 bits, one pixel to spare, must stay within 32 bits.
  if ((static_cast<int64_t>(plan.nWidth) + 1) * 4 > INT32_MAX) {
    // The widest row let through is 536870910 pixels, whatever depth was asked for.
    return Fail(pHost, CTHOST_ERR_UNSUPPORTED,
                "rows of " + std::to_string(plan.nWidth) + " pixels are wider than the filter can deliver");
  }
  plan.cbRow = static_cast<size_t>(plan.nWidth) * static_cast<size_t>(plan.nDepth / 8);

  // Stored by rows, lines come in file order (bottom first when the lines are
  // reversed); stored by columns, rows come in the order of the positions
  // along a column (top first when the pixels are reversed).
  const int nScan = info.nScanDirection;
  // ImportPlanned compares this with the caller's order, and takes the rows in bands when top
  // first is wanted but not delivered.
  plan.bFilterTopFirst = (nScan & CTSCAN_TRANSPOSED) != 0 ? (nScan & CTSCAN_PIXELS_REVERSED) != 0
                                                          : (nScan & CTSCAN_LINES_REVERSED) == 0;
  plan.bTopFirst = request.nOrder == CTHOST_ORDER_TOP_FIRST;
  // At 1000 pixels of 24 bits a row is 3000 bytes, so the default band is 1398 rows; an image of
  // 600 rows cuts it to 600.
  const int64_t nBand = request.nBandRows > 0 ? request.nBandRows : DefaultBandRows(plan.cbRow);
  plan.nBandRows = static_cast<int32_t>(std::min<int64_t>(nBand, plan.nHeight));
  *pPlan = plan;
  // Success leaves an older failure on the handle; the caller clears it once its own work is done.
  return CTHOST_OK;
}
