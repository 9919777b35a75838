// Writes the host image's stored lines after the header: every host row
// through pfnGetRow, top row first, one pfnWrite per line. 1, or 0 with nError set.
#pragma once

#include "block/fltclipdata.h"
#include "export/export_plan.h"

// The plan is PlanCtExport's for this block.
int ExportCtImage(FLTCLIPDATA* pData, const EXPORTPLAN* pPlan);
