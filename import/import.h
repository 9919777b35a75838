// The four import drivers. Each runs after a successful open (pFilterData
// holds the file's CTINFO), delivers rows through pfnPutRows and returns 1, or
// 0 with nError set.
#pragma once

#include "block/fltclipdata.h"

// Files whose stored lines are image rows.
int ImportRegion(FLTCLIPDATA* pData);
int ImportScaled(FLTCLIPDATA* pData);

// Files whose stored lines are image columns (CTSCAN_TRANSPOSED).
int ImportTransposedRegion(FLTCLIPDATA* pData);
int ImportTransposedScaled(FLTCLIPDATA* pData);
