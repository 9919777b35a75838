// Placeholder until the header code exists.
#include "ct/ctformat.h"

// Fails before any callback runs and attaches no CTINFO.
int ReadCtHeader(FLTCLIPDATA* pData) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
int WriteCtHeader(FLTCLIPDATA* pData, uint8_t*) {
  pData->nError = FLTERR_UNSUPPORTED;
  return 0;
}
void FormatCtReal(double, char*) {}
// Fails for every field, leaving *pnValue untouched.
int ParseCtInteger(const uint8_t*, int32_t*) { return 0; }
