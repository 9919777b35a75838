#include "platform/winapi.h"

#include <cstdlib>

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  int64_t nProduct = static_cast<int64_t>(nNumber) * nNumerator;
  int64_t nHalf = std::llabs(nDenominator) / 2;
  // Round half away from zero.
  bool bNegative = (nProduct < 0) != (nDenominator < 0);
  int64_t nMagnitude = (std::llabs(nProduct) + nHalf) / std::llabs(nDenominator);
  int64_t nResult = bNegative ? -nMagnitude : nMagnitude;
  if (nResult > INT32_MAX || nResult < INT32_MIN) return -1;
  return static_cast<int>(nResult);
}

BOOL IsRectEmpty(const RECT* prc) {
  return prc == nullptr || prc->right <= prc->left || prc->bottom <= prc->top;
}

int lstrlenW(LPCWSTR lpString) {
  if (lpString == nullptr) return 0;
  int n = 0;
  while (lpString[n] != 0) ++n;
  return n;
}
