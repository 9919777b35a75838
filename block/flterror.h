// Storing error codes by the filter's one rule.
#pragma once

#include "block/fltclipdata.h"

// A callback returned 0: FLTERR_CALLBACK, unless the host has already aborted.
inline void StoreCallbackError(FLTCLIPDATA* pData) {
  if (pData->nError != FLTERR_ABORTED) {
    pData->nError = FLTERR_CALLBACK;
  }
}
