/*
 * Lists import requests that must be refused and puts one of them on a block. The open has to fill
 * the block before ApplyRequest, because the size changes are added to what it reported.
 */
#include "tests/support/refused_requests.h"

#include <climits>

const std::vector<REFUSEDREQUEST>& RefusedRequests() {
  constexpr uint32_t kScaled = FLTF_SCALED_PLACE;
  // Rectangle edges are inclusive: left 4 and right 3 give a width of 3 - 4 + 1 = 0. A right edge
  // of INT32_MAX / 4 gives 536870912 pixels, and four bytes each make 2^31, one too many for a
  // signed 32-bit row size.
  static const std::vector<REFUSEDREQUEST> requests = {
      // Depths no host row has.
      {"depth 16", 16, {}, 0, 0, 0, FLTERR_UNSUPPORTED},
      {"depth 16 scaled", 16, {0, 0, 1, 1}, kScaled, 0, 0, FLTERR_UNSUPPORTED},
      {"depth 2^31 - 1", INT32_MAX, {}, 0, 0, 0, FLTERR_UNSUPPORTED},
      // A size other than the one the open described.
      {"one pixel wider", 0, {}, 0, 1, 0, FLTERR_UNSUPPORTED},
      {"one pixel narrower", 0, {}, 0, -1, 0, FLTERR_UNSUPPORTED},
      {"scaled, one row lower", 0, {0, 0, 3, 3}, kScaled, 0, -1, FLTERR_UNSUPPORTED},
      // Scaled destinations of no size, or beyond 32 bits.
      {"scaled to no width", 0, {4, 0, 3, 5}, kScaled, 0, 0, FLTERR_UNSUPPORTED},
      {"scaled to no height", 0, {0, 4, 5, 3}, kScaled, 0, 0, FLTERR_UNSUPPORTED},
      {"scaled to a width beyond 32 bits", 0, {INT32_MIN, 0, INT32_MAX, 0}, kScaled, 0, 0,
       FLTERR_NOMEMORY},
      {"scaled to a height beyond 32 bits", 0, {0, INT32_MIN, 2, INT32_MAX}, kScaled, 0, 0,
       FLTERR_UNSUPPORTED},
      {"scaled to a row beyond 32 bits at depth 32", 32, {0, 0, INT32_MAX / 4, 0}, kScaled, 0, 0,
       FLTERR_NOMEMORY},
      {"scaled to a width of 2^31 - 1 at depth 32", 32, {0, 0, INT32_MAX - 1, 1}, kScaled, 0, 0,
       FLTERR_NOMEMORY},
  };
  return requests;
}

void ApplyRequest(const REFUSEDREQUEST& request, FLTCLIPDATA* pData) {
  if (request.nDepth != 0) pData->nBitsPerPixel = request.nDepth;
  pData->rcRegion = request.rcRegion;
  // Added to the flags already on the block, whereas the rectangle above is replaced outright.
  pData->dwFlags |= request.dwFlags;
  pData->nWidth += request.nWidthChange;
  pData->nHeight += request.nHeightChange;
}
