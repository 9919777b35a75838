// Placeholder until the transposed drivers exist: an import fails rather than pretend.
#include "import/import.h"

int ImportTransposedRegion(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
int ImportTransposedScaled(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
