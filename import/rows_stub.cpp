// Placeholder until the row-order drivers exist: an import fails rather than pretend.
#include "import/import.h"

int ImportRegion(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
int ImportScaled(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
