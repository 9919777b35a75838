// Creating and freeing a handle, its settings, its filter (loaded on first
// need) and its last failure.
#include <new>
#include <string>

#include "cthost/host_state.h"

// Failure has no handle to be recorded on, so null is the only sign of it the caller gets.
extern "C" CTHOST* CtHostCreate(const char* pszFilterLibrary) {
  try {
    CTHOST* pHost = new CTHOST;
    // A null path leaves filterPath empty, which NeedFilter turns back into null for the default
    // search; an empty string has the same effect.
    if (pszFilterLibrary != nullptr) pHost->filterPath = pszFilterLibrary;
    return pHost;
  } catch (...) {
    return nullptr;
  }
}

// Null is accepted. An open file goes with the handle, and its destructor ends the worker and runs
// the filter's close if that is owed.
extern "C" void CtHostDestroy(CTHOST* pHost) { delete pHost; }

extern "C" int CtHostLoadFilter(CTHOST* pHost) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  // NeedFilter records only failures, so Succeed is what clears an older one when the filter is
  // already loaded.
  return Guarded(pHost, [&] { return NeedFilter(pHost) == CTHOST_OK ? Succeed(pHost) : pHost->nError; });
}

extern "C" int CtHostErrorCode(const CTHOST* pHost) {
  return pHost != nullptr ? pHost->nError : CTHOST_ERR_ARGUMENT;
}

extern "C" const char* CtHostErrorMessage(const CTHOST* pHost) {
  if (pHost == nullptr) return CtHostDescribeError(CTHOST_ERR_ARGUMENT);
  // The pointer is into the handle's own string, so the next recorded result may change or free
  // it.
  return pHost->message.c_str();
}

extern "C" void CtHostSetProgress(CTHOST* pHost, CTHOST_PROGRESSPROC pfnProgress, void* pUser) {
  if (pHost == nullptr) return;
  pHost->pfnProgress = pfnProgress;
  pHost->pProgressUser = pUser;
}

extern "C" int CtHostSetScaleFilter(CTHOST* pHost, int nFilter) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  if (nFilter != CTHOST_SCALE_NEAREST && nFilter != CTHOST_SCALE_BOX) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT, "the scale filter " + std::to_string(nFilter) + " is not 0 or 1");
  }
  pHost->nScaleFilter = nFilter;
  return Succeed(pHost);
}

extern "C" void CtHostAllowTruncated(CTHOST* pHost, int bAllow) {
  if (pHost != nullptr) pHost->bAllowTruncated = bAllow != 0;
}

int NeedFilter(CTHOST* pHost) {
  if (pHost->pfnFilterEntry != nullptr) return CTHOST_OK;
  std::string reason;
  PFNFILTERENTRY pfn = nullptr;
  const int nCode = LoadFilterLibrary(pHost->filterPath.empty() ? nullptr : pHost->filterPath.c_str(),
                                      &pfn, &reason);
  // The entry is stored only after success, so a failed load is tried again on the next call.
  if (nCode != CTHOST_OK) return Fail(pHost, nCode, reason);
  pHost->pfnFilterEntry = pfn;
  return CTHOST_OK;
}
