/*
 * Converts resolutions between pixels per 1000 metres and pixels per inch, centimetre or metre.
 * Floating-point values coming in are rounded and range-checked by CtFromExact. Values going out
 * per inch or centimetre come from ShortestInUnit, which tests each candidate by sending it back
 * through CtFromExact. Nothing is shared between calls, and a conversion that returns false leaves
 * its outputs untouched.
 */
#include "tools/ctconv/image/resolution.h"

#include <cmath>

#include "cthost/cthost.h"

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kPerKmOfOnePerInch = 1000.0 / kMetresPerInch;
constexpr double kPerKmOfOnePerCentimetre = 100000.0;
constexpr int kMostDecimals = 6;

bool CtFromExact(double dPerKm, int32_t* pnPerKm) {
  const double dRounded = std::round(dPerKm);
  // Written as a negated test so that NaN, which fails every comparison, is refused along with
  // values that round below 1.
  if (!(dRounded >= 1.0) || dRounded > INT32_MAX) return false;
  *pnPerKm = static_cast<int32_t>(dRounded);
  return true;
}

// Pixels per unit (dPerKmOfOne: pixels per 1000 metres of one pixel per unit)
// as the shortest decimal that maps back to within one pixel per 1000 metres:
// 72 per inch is 2834646 rounded, 2834645 cut. *pnDecimals: its decimals, one
// more than kMostDecimals when none that short maps back.
double ShortestInUnit(int32_t nPerKm, double dPerKmOfOne, int* pnDecimals) {
  const double dExact = nPerKm / dPerKmOfOne;
  double dScale = 1.0;
  for (int nDecimals = 0; nDecimals <= kMostDecimals; ++nDecimals, dScale *= 10.0) {
    // For 4000000 per inch, no decimals gives 102, which maps back to 4015748 and is rejected; one
    // decimal gives 101.6, which maps back to 4000000 and is taken.
    const double dCandidate = std::round(dExact * dScale) / dScale;
    int32_t nBack = 0;
    if (CtFromExact(dCandidate * dPerKmOfOne, &nBack) && nBack >= nPerKm - 1 && nBack <= nPerKm + 1) {
      *pnDecimals = nDecimals;
      return dCandidate;
    }
  }
  *pnDecimals = kMostDecimals + 1;
  // Zero and negative values also end here, since CtFromExact refuses each of their candidates.
  return dExact;
}

}  // namespace

bool CtFromPerInch(double dPerInch, int32_t* pnPerKm) {
  return CtFromExact(dPerInch / kMetresPerInch * 1000.0, pnPerKm);
}

bool CtFromPerCentimetre(double dPerCm, int32_t* pnPerKm) {
  return CtFromExact(dPerCm * 100000.0, pnPerKm);
}

double PerInchFromCt(int32_t nPerKm) {
  int nDecimals = 0;
  return ShortestInUnit(nPerKm, kPerKmOfOnePerInch, &nDecimals);
}

double PerCentimetreFromCt(int32_t nPerKm) {
  int nDecimals = 0;
  return ShortestInUnit(nPerKm, kPerKmOfOnePerCentimetre, &nDecimals);
}

bool PrefersPerCentimetre(int32_t nXPerKm, int32_t nYPerKm, int nUnits) {
  if (nUnits != CTHOST_UNITS_MM || nXPerKm <= 0 || nYPerKm <= 0) return false;
  int nInchX = 0, nInchY = 0, nCmX = 0, nCmY = 0;
  ShortestInUnit(nXPerKm, kPerKmOfOnePerInch, &nInchX);
  ShortestInUnit(nYPerKm, kPerKmOfOnePerInch, &nInchY);
  ShortestInUnit(nXPerKm, kPerKmOfOnePerCentimetre, &nCmX);
  ShortestInUnit(nYPerKm, kPerKmOfOnePerCentimetre, &nCmY);
  // Strictly fewer, so a tie stays with inches: 254 per inch and 100 per centimetre are the same
  // resolution and both need no decimals.
  return nCmX + nCmY < nInchX + nInchY;
}

bool CtFromAspect(double dX, double dY, int32_t* pnXPerKm, int32_t* pnYPerKm) {
  if (!(dX > 0) || !(dY > 0)) return false;
  int32_t nY = 0;
  // Only the ratio counts: dX 1 and dY 2 give twice the default resolution down the page.
  if (!CtFromExact(CTHOST_DEFAULT_RESOLUTION * (dY / dX), &nY)) return false;
  *pnXPerKm = CTHOST_DEFAULT_RESOLUTION;
  *pnYPerKm = nY;
  return true;
}

uint32_t PerMetreFromCt(int32_t nPerKm) {
  if (nPerKm <= 0) return 0;
  // Adding 500 rounds to nearest, in 64 bits so that the sum cannot overflow: 2834646 gives 2835.
  return static_cast<uint32_t>((static_cast<int64_t>(nPerKm) + 500) / 1000);
}

bool CtFromPerMetre(uint32_t nPerMetre, int32_t* pnPerKm) {
  if (nPerMetre == 0) return false;
  const double dPerInch = std::round(nPerMetre * kMetresPerInch);
  // 2835 per metre is 72.009 per inch; 72 converts back to 2835, so 72 is taken and gives 2834646.
  // 4000 is 101.6 per inch; 102 converts back to 4016, so 4000 is kept exactly as 4000000.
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
    // The tolerance is relative, close to a float's own precision. 299.989990234 differs from
    // 299.99 by about 0.00001, within the 0.00003 allowed, while 300 is too far off.
    if (std::fabs(dCandidate - dValue) <= std::fabs(dValue) * 1e-7) return dCandidate;
  }
  return dValue;
}
