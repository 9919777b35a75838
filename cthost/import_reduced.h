// A scaled import that averages (CTHOST_SCALE_BOX) where it shrinks.
#pragma once

#include "cthost/import_run.h"

// True when the plan is a scaled import the handle averages: the box filter
// is set and the size shrinks at least one way.
bool WantsAveragedReduce(const CTHOST* pHost, const IMPORTPLAN& plan);

// Every row of the plan's size, from the top, each the average of the source
// area it covers: CTHOST_OK or the failure, recorded on the handle.
int ImportAveraged(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser);
