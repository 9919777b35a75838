/*
 * Converts resolutions between pixels per inch, centimetre or metre and the int32_t pixels per
 * 1000 metres kept internally. Conversions into that unit return false when the result does not
 * fit, and those out of it look for the round figure the value probably came from.
 */
#include "tools/ctconv/resolution.h"

#include <cmath>

namespace {

constexpr double kMetresPerInch = 0.0254;

bool CtFromExact(double dPerKm, int32_t* pnPerKm) {
  const double dRounded = std::round(dPerKm);
  // Written as a negated comparison so that NaN fails too.
  if (!(dRounded >= 1.0) || dRounded > INT32_MAX) return false;
  *pnPerKm = static_cast<int32_t>(dRounded);
  return true;
}

}  // namespace

bool CtFromPerInch(double dPerInch, int32_t* pnPerKm) {
  return CtFromExact(dPerInch / kMetresPerInch * 1000.0, pnPerKm);
}

bool CtFromPerCentimetre(double dPerCm, int32_t* pnPerKm) {
  return CtFromExact(dPerCm * 100000.0, pnPerKm);
}

double PerInchFromCt(int32_t nPerKm) {
  const double dExact = nPerKm * kMetresPerInch / 1000.0;
  double dScale = 1.0;
  // Tries ever more decimals until one converts back: 2854331 gives about 72.50001, where 73 fails
  // and 72.5 fits.
  for (int nDecimals = 0; nDecimals <= 6; ++nDecimals, dScale *= 10.0) {
    const double dCandidate = std::round(dExact * dScale) / dScale;
    int32_t nBack = 0;
    // Within one pixel per 1000 metres: 72 per inch is 2834646 rounded, 2834645 cut.
    if (CtFromPerInch(dCandidate, &nBack) && nBack >= nPerKm - 1 && nBack <= nPerKm + 1) {
      return dCandidate;
    }
  }
  return dExact;
}

uint32_t PerMetreFromCt(int32_t nPerKm) {
  if (nPerKm <= 0) return 0;
  return static_cast<uint32_t>((static_cast<int64_t>(nPerKm) + 500) / 1000);
}

bool CtFromPerMetre(uint32_t nPerMetre, int32_t* pnPerKm) {
  if (nPerMetre == 0) return false;
  const double dPerInch = std::round(nPerMetre * kMetresPerInch);
  // 2835 per metre is 72 per inch rounded, so it becomes 2834646; 3000 gives 76, which returns
  // 2992, so it stays 3000000.
  if (dPerInch >= 1.0 && std::llround(dPerInch / kMetresPerInch) == nPerMetre) {
    return CtFromPerInch(dPerInch, pnPerKm);
  }
  const int64_t nPerKm = int64_t{nPerMetre} * 1000;
  if (nPerKm > INT32_MAX) return false;
  *pnPerKm = static_cast<int32_t>(nPerKm);
  return true;
}

double SnapDecimal(double dValue) {
  double dScale = 1.0;
  for (int nDecimals = 0; nDecimals <= 4; ++nDecimals, dScale *= 10.0) {
    const double dCandidate = std::round(dValue * dScale) / dScale;
    if (std::fabs(dCandidate - dValue) <= std::fabs(dValue) * 1e-7) return dCandidate;
  }
  return dValue;
}
