// Placeholder until the export writer exists.
#include "export/export.h"

int ExportCtImage(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
