// CT real fields: 14 characters, a signed fraction and a two-digit exponent,
// "+.25400000E+03" for 254.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ct/ctformat.h"

// What a value too large for the two exponent digits, or too small for them,
// is written as (the value's own sign then goes in front).
static const char kLargest[] = "+.99999999E+99";
static const char kZero[] = "+.00000000E+01";

void FormatCtReal(double dValue, char* pField) {
  if (!std::isfinite(dValue)) dValue = 0.0;
  // Sign, eight significant digits and the exponent of d.ddddddd E x; room
  // for a three-digit exponent and for a locale's own decimal point.
  char szText[48];
  std::snprintf(szText, sizeof szText, "%+.7E", dValue);
  char szDigits[9] = {};
  int nDigits = 0;
  const char* pch = szText + 1;
  for (; *pch != 0 && *pch != 'E'; ++pch) {
    if (*pch >= '0' && *pch <= '9' && nDigits < 8) szDigits[nDigits++] = *pch;
  }
  // .dddddddd E x+1: the point moves one place left, the exponent counts it.
  int nExponent = *pch == 'E' ? static_cast<int>(std::strtol(pch + 1, nullptr, 10)) + 1 : 1;
  if (nExponent > 99) {
    std::memcpy(pField, kLargest, CT_REAL_SIZE);
  } else if (nExponent < -99) {
    std::memcpy(pField, kZero, CT_REAL_SIZE);
  } else {
    char szField[24];
    std::snprintf(szField, sizeof szField, "+.%.8sE%c%02d", szDigits, nExponent < 0 ? '-' : '+',
                  nExponent < 0 ? -nExponent : nExponent);
    std::memcpy(pField, szField, CT_REAL_SIZE);
  }
  pField[0] = szText[0];
}

// Accepts an optional sign, digits with at most one point (at least one
// digit), E or e, an optionally signed exponent, then only blanks or zero
// bytes to the end of the 14 bytes; leading blanks are skipped.
int ParseCtReal(const uint8_t* pField, double* pdValue) {
  int i = 0;
  while (i < CT_REAL_SIZE && pField[i] == ' ') ++i;
  bool bNegative = false;
  if (i < CT_REAL_SIZE && (pField[i] == '+' || pField[i] == '-')) {
    bNegative = pField[i] == '-';
    ++i;
  }
  int64_t nMantissa = 0;  // at most 14 digits: exact in 64 bits
  int nDigits = 0;
  int nFractionDigits = 0;
  bool bPoint = false;
  for (; i < CT_REAL_SIZE; ++i) {
    if (pField[i] == '.' && !bPoint) {
      bPoint = true;
    } else if (pField[i] >= '0' && pField[i] <= '9') {
      nMantissa = nMantissa * 10 + (pField[i] - '0');
      ++nDigits;
      if (bPoint) ++nFractionDigits;
    } else {
      break;
    }
  }
  if (nDigits == 0) return 0;
  if (i == CT_REAL_SIZE || (pField[i] != 'E' && pField[i] != 'e')) return 0;
  ++i;
  bool bNegativeExponent = false;
  if (i < CT_REAL_SIZE && (pField[i] == '+' || pField[i] == '-')) {
    bNegativeExponent = pField[i] == '-';
    ++i;
  }
  // Held at 1000 once it gets there: far beyond any finite double, and up to
  // twelve digits can follow a one-digit mantissa.
  int nExponent = 0;
  int nExponentDigits = 0;
  for (; i < CT_REAL_SIZE && pField[i] >= '0' && pField[i] <= '9'; ++i) {
    if (nExponent < 1000) nExponent = nExponent * 10 + (pField[i] - '0');
    ++nExponentDigits;
  }
  if (nExponentDigits == 0) return 0;
  for (; i < CT_REAL_SIZE; ++i) {
    if (pField[i] != ' ' && pField[i] != 0) return 0;
  }
  if (bNegative || nMantissa == 0) return 0;
  int nScale = (bNegativeExponent ? -nExponent : nExponent) - nFractionDigits;
  double dValue = static_cast<double>(nMantissa);
  // Powers of ten up to 10^22 are exact: one rounding per step.
  dValue = nScale < 0 ? dValue / std::pow(10.0, -nScale) : dValue * std::pow(10.0, nScale);
  if (!std::isfinite(dValue) || dValue <= 0.0) return 0;
  *pdValue = dValue;
  return 1;
}
