// The import requests the filter turns down before it takes a buffer or reads
// a byte, whichever way the file is stored: one table for the import's tests
// and for the bad inputs run through FilterEntry.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "block/fltclipdata.h"

struct REFUSEDREQUEST {
  const char* pszName;
  int nDepth;  // 0: the depth the open reported
  RECT rcRegion;
  uint32_t dwFlags;
  int nWidthChange;  // the host changes the size the open described
  int nHeightChange;
  int nError;
};

const std::vector<REFUSEDREQUEST>& RefusedRequests();

// How a test names a row when it fails.
inline void PrintTo(const REFUSEDREQUEST& request, std::ostream* pStream) {
  *pStream << request.pszName;
}

// Sets the request on a block the open described.
void ApplyRequest(const REFUSEDREQUEST& request, FLTCLIPDATA* pData);
