// Resolution between the filter's unit (pixels per 1000 metres) and pixels
// per inch or centimetre, rounded to the nearest unit. Going out, the
// shortest decimal within one unit is chosen, so 72 pixels per inch reads as
// 72 whether the filter stated it rounded (2834646) or cut (2834645).
#include <cmath>
#include <cstdint>

#include "cthost/cthost.h"

namespace {

constexpr double kMetresPerInch = 0.0254;

int ResolutionFromExact(double dPerKm, int32_t* pnPerKm) {
  const double dRounded = std::round(dPerKm);
  if (!(dRounded >= 1.0) || dRounded > INT32_MAX) return CTHOST_ERR_RESOLUTION;
  if (pnPerKm != nullptr) *pnPerKm = static_cast<int32_t>(dRounded);
  return CTHOST_OK;
}

}  // namespace

extern "C" int CtHostResolutionFromPerInch(double dPerInch, int32_t* pnPerKm) {
  return ResolutionFromExact(dPerInch / kMetresPerInch * 1000.0, pnPerKm);
}

extern "C" int CtHostResolutionFromPerCentimetre(double dPerCm, int32_t* pnPerKm) {
  return ResolutionFromExact(dPerCm * 100000.0, pnPerKm);
}

extern "C" double CtHostPerInchFromResolution(int32_t nPerKm) {
  const double dExact = nPerKm * kMetresPerInch / 1000.0;
  double dScale = 1.0;
  for (int nDecimals = 0; nDecimals <= 6; ++nDecimals, dScale *= 10.0) {
    const double dCandidate = std::round(dExact * dScale) / dScale;
    int32_t nBack = 0;
    if (CtHostResolutionFromPerInch(dCandidate, &nBack) == CTHOST_OK && nBack >= nPerKm - 1 &&
        nBack <= nPerKm + 1) {
      return dCandidate;
    }
  }
  return dExact;
}

extern "C" int CtHostResolutionFromPerMetre(uint32_t nPerMetre, int32_t* pnPerKm) {
  // Images in pixels per metre (PNG) were mostly made per inch: a whole number
  // per inch whose rounding gives the value is taken as meant.
  if (nPerMetre == 0) return CTHOST_ERR_RESOLUTION;
  const double dPerInch = std::round(nPerMetre * kMetresPerInch);
  if (dPerInch >= 1.0 && std::llround(dPerInch / kMetresPerInch) == nPerMetre) {
    return CtHostResolutionFromPerInch(dPerInch, pnPerKm);
  }
  return ResolutionFromExact(static_cast<double>(nPerMetre) * 1000.0, pnPerKm);
}
