// Import of the open file, the public functions: the request checked and
// planned, then imported (import_planned.cpp) or averaged (import_reduced.cpp).
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cthost/import_reduced.h"
#include "cthost/import_run.h"

namespace {

// A pushed file imports through its pushes until all of it is held.
int CheckReadable(CTHOST* pHost) {
  // The source gives null when it can be read, otherwise the sentence to record.
  const char* pszWhy = pHost->file->source->WhyUnreadable();
  return pszWhy != nullptr ? Fail(pHost, CTHOST_ERR_STATE, pszWhy) : CTHOST_OK;
}

// Rows into the caller's buffer, for an import that hands rows on.
struct BUFFERROWS {
  uint8_t* pBase;
  ptrdiff_t cbStride;
  size_t cbRow;
};

// Row 0 lies at pBase and the row number is made signed before the multiplication, so a negative
// stride walks down in memory: at -300, row 2 starts 600 bytes before pBase. Returns 1 because 0
// would stop the import.
int CopyIntoBuffer(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t) {
  const BUFFERROWS* pRows = static_cast<const BUFFERROWS*>(pUser);
  std::memcpy(pRows->pBase + static_cast<ptrdiff_t>(nRow) * pRows->cbStride, pPixels, pRows->cbRow);
  return 1;
}

}  // namespace

extern "C" int CtHostImportSize(CTHOST* pHost, const CTHOST_IMPORT* pRequest, int32_t* pnWidth,
                                int32_t* pnHeight, int32_t* pnDepth) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    IMPORTPLAN plan;
    // Only the plan is needed here, so the size can be asked before the source is readable. The
    // outputs are written on success alone, and each may be null.
    if (PlanImport(pHost, pRequest, &plan) != CTHOST_OK) return pHost->nError;
    if (pnWidth != nullptr) *pnWidth = plan.nWidth;
    if (pnHeight != nullptr) *pnHeight = plan.nHeight;
    if (pnDepth != nullptr) *pnDepth = plan.nDepth;
    return Succeed(pHost);
  });
}

extern "C" int CtHostImport(CTHOST* pHost, const CTHOST_IMPORT* pRequest, CTHOST_ROWPROC pfnRow,
                            void* pUser) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pfnRow == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the row function is null");
    IMPORTPLAN plan;
    // The order matters: CheckReadable uses the open file without a test, and PlanImport has by
    // then refused a handle that has none. Whichever fails has recorded the code returned below.
    if (PlanImport(pHost, pRequest, &plan) != CTHOST_OK || CheckReadable(pHost) != CTHOST_OK) {
      return pHost->nError;
    }
    if (WantsAveragedReduce(pHost, plan)) return ImportAveraged(pHost, plan, pfnRow, pUser);
    return ImportPlanned(pHost, plan, pfnRow, pUser);
  });
}

extern "C" int CtHostImportToBuffer(CTHOST* pHost, const CTHOST_IMPORT* pRequest, void* pBuffer,
                                    ptrdiff_t cbStride) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pBuffer == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the buffer is null");
    IMPORTPLAN plan;
    if (PlanImport(pHost, pRequest, &plan) != CTHOST_OK || CheckReadable(pHost) != CTHOST_OK) {
      return pHost->nError;
    }
    // The size of the stride without its sign. One is added before negating because the most
    // negative ptrdiff_t has no positive counterpart: -300 becomes 299, then 300.
    const size_t cbStrideSize = cbStride < 0 ? static_cast<size_t>(-(cbStride + 1)) + 1 : static_cast<size_t>(cbStride);
    // A longer stride is accepted, and the bytes between rows are left unwritten.
    if (cbStrideSize < plan.cbRow) {
      return Fail(pHost, CTHOST_ERR_ARGUMENT,
                  "the stride of " + std::to_string(cbStride) + " bytes is less than a row's " +
                      std::to_string(plan.cbRow));
    }
    if (WantsAveragedReduce(pHost, plan)) {
      // The averaging import hands rows only to a row function, so CopyIntoBuffer stands in for
      // the caller's, with this local as its user pointer.
      BUFFERROWS rows{static_cast<uint8_t*>(pBuffer), cbStride, plan.cbRow};
      return ImportAveraged(pHost, plan, CopyIntoBuffer, &rows);
    }
    // Rows are placed by their number, so the order asked for makes no difference to the buffer.
    return ImportPlannedToBuffer(pHost, plan, static_cast<uint8_t*>(pBuffer), cbStride);
  });
}
