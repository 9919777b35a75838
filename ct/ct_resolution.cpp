// The resolution a header's physical size implies.
#include <cmath>

#include "ct/ctformat.h"

constexpr double kMillimetresPerInch = 25.4;
// Resolutions count pixels per 1000 metres, that is per 10^6 millimetres.
constexpr double kMillimetresPerUnitLength = 1000000.0;

int32_t ResolutionFromCtSize(int32_t nPixels, const uint8_t* pSizeField, uint8_t byUnits) {
  double dSize = 0.0;
  if (nPixels <= 0) return CT_DEFAULT_RESOLUTION;
  if (!ParseCtReal(pSizeField, &dSize)) return CT_DEFAULT_RESOLUTION;
  double dMillimetres = byUnits == CTUNITS_INCH ? dSize * kMillimetresPerInch : dSize;
  double dResolution = nPixels * kMillimetresPerUnitLength / dMillimetres;
  // Rounded to nearest, it must lie in 1 to 2^31 - 1.
  if (!(dResolution >= 0.5 && dResolution < 2147483647.5)) return CT_DEFAULT_RESOLUTION;
  return static_cast<int32_t>(std::lround(dResolution));
}
