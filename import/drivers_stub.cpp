// Placeholder until the import drivers exist: an import fails rather than pretend.
#include "import/import.h"

static int FailUnsupported(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}

int ImportRegion(FLTCLIPDATA* pData) { return FailUnsupported(pData); }
int ImportScaled(FLTCLIPDATA* pData) { return FailUnsupported(pData); }
int ImportTransposedRegion(FLTCLIPDATA* pData) { return FailUnsupported(pData); }
int ImportTransposedScaled(FLTCLIPDATA* pData) { return FailUnsupported(pData); }
