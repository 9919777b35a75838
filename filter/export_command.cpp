// The export command: the plan's checks, then the header and the image rows.
#include "ct/ctformat.h"
#include "export/export.h"
#include "filter/commands.h"

int ExportCtFile(FLTCLIPDATA* pData) {
  EXPORTPLAN plan;
  if (!PlanCtExport(pData, &plan)) return 0;
  if (!WriteCtHeader(pData)) return 0;
  return ExportCtImage(pData, &plan);
}
