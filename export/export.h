// Writes the host image's stored lines after the header: every host row
// through pfnGetRow, top row first, one pfnWrite per line. 1, or 0 with nError set.
#pragma once

#include "block/fltclipdata.h"

int ExportCtImage(FLTCLIPDATA* pData);
