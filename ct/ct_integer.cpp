// CT integer fields: 12 bytes of decimal text, "+00000000640".
#include <cstdint>

#include "ct/ctformat.h"

static bool IsCSpace(uint8_t byChar) { return byChar == ' ' || (byChar >= '\t' && byChar <= '\r'); }

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits reads as 0. Never reads past the 12 bytes.
int ParseCtInteger(const uint8_t* pField, int32_t* pnValue) {
  int i = 0;
  while (i < CT_INTEGER_SIZE && IsCSpace(pField[i])) ++i;
  bool bNegative = false;
  if (i < CT_INTEGER_SIZE && (pField[i] == '+' || pField[i] == '-')) {
    bNegative = pField[i] == '-';
    ++i;
  }
  int64_t nMagnitude = 0;  // at most 12 digits: no 64-bit overflow
  for (; i < CT_INTEGER_SIZE && pField[i] >= '0' && pField[i] <= '9'; ++i) {
    nMagnitude = nMagnitude * 10 + (pField[i] - '0');
  }
  int64_t nValue = bNegative ? -nMagnitude : nMagnitude;
  if (nValue < INT32_MIN || nValue > INT32_MAX) return 0;
  *pnValue = static_cast<int32_t>(nValue);
  return 1;
}
