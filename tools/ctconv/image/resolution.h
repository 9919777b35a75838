// Resolution between the filter's unit (pixels per 1000 metres) and the units
// of image files, rounded to the nearest unit. Going out, the shortest decimal
// within one unit is chosen, so 72 pixels per inch reads as 72 whether the
// filter stated it rounded (2834646) or cut (2834645).
#pragma once

#include <cstdint>

// Pixels per inch or per centimetre: the shortest decimal that maps back to
// within one unit.
double PerInchFromCt(int32_t nPerKm);
double PerCentimetreFromCt(int32_t nPerKm);

// Whether a resolution read from a CT file is better stated per centimetre
// than per inch by a format that can say either: never for a header in
// inches; for one in millimetres (every file the filter writes) when per
// centimetre takes fewer decimals on both axes together (40 per cm, not 101.6
// per inch; 72 per inch, not 28.346457 per cm; per inch when they tie).
bool PrefersPerCentimetre(int32_t nXPerKm, int32_t nYPerKm, int nUnits);

// A resolution without a unit states the pixels' aspect alone: 72 pixels per
// inch across and the down value in proportion. False when it does not fit.
bool CtFromAspect(double dX, double dY, int32_t* pnXPerKm, int32_t* pnYPerKm);

// False when the value is not positive or does not fit.
bool CtFromPerInch(double dPerInch, int32_t* pnPerKm);
bool CtFromPerCentimetre(double dPerCm, int32_t* pnPerKm);

// Pixels per metre, rounded.
uint32_t PerMetreFromCt(int32_t nPerKm);

// A per-metre value that is a whole number of pixels per inch, rounded (2835
// for 72), is taken as that; any other is exact.
bool CtFromPerMetre(uint32_t nPerMetre, int32_t* pnPerKm);

// A value read as a float, snapped to the shortest decimal it stands for
// (299.989990234 becomes 299.99).
double SnapDecimal(double dValue);
