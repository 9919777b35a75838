#include "platform/winapi.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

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

int lstrlenW(LPCWSTR lpString) {
  if (lpString == nullptr) return 0;
  int n = 0;
  while (lpString[n] != 0) ++n;
  return n;
}

// One UTF-16 code point from the units, or -1 for an unpaired surrogate.
static int32_t TakeCodePoint(LPCWSTR pszUnits, int cchUnits, int* piUnit) {
  int32_t nUnit = pszUnits[*piUnit];
  ++*piUnit;
  if (nUnit >= 0xD800 && nUnit <= 0xDBFF && *piUnit < cchUnits) {
    int32_t nLow = pszUnits[*piUnit];
    if (nLow >= 0xDC00 && nLow <= 0xDFFF) {
      ++*piUnit;
      return 0x10000 + ((nUnit - 0xD800) << 10) + (nLow - 0xDC00);
    }
  }
  if (nUnit >= 0xD800 && nUnit <= 0xDFFF) return -1;
  return nUnit;
}

// The thread's locale (uselocale, else the global one) decides the character
// set through wcrtomb, as the thread's ANSI code page does on Windows. A
// character the set lacks becomes the default character ("?" unless given).
int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  if (CodePage != CP_THREAD_ACP) return 0;
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0) {
    return 0;
  }
  if (cbMultiByte > 0 && lpMultiByteStr == nullptr) return 0;
  // -1: the string and its terminator.
  int cchUnits = cchWideChar;
  if (cchUnits == -1) {
    cchUnits = lstrlenW(lpWideCharStr);
    if (cchUnits == INT32_MAX) return 0;
    ++cchUnits;
  }
  const char* pszDefault = lpDefaultChar != nullptr ? lpDefaultChar : "?";
  size_t cbDefault = std::strlen(pszDefault);
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = 0;

  std::mbstate_t state{};
  int64_t cbTotal = 0;  // bytes, 64-bit so the sum cannot wrap before the check
  char szChar[MB_LEN_MAX];
  for (int iUnit = 0; iUnit < cchUnits;) {
    int32_t nPoint = TakeCodePoint(lpWideCharStr, cchUnits, &iUnit);
    const char* pBytes = szChar;
    size_t cbChar = static_cast<size_t>(-1);
    if (nPoint >= 0) {
      std::mbstate_t before = state;
      cbChar = std::wcrtomb(szChar, static_cast<wchar_t>(nPoint), &state);
      if (cbChar == static_cast<size_t>(-1)) state = before;
    }
    if (cbChar == static_cast<size_t>(-1)) {
      pBytes = pszDefault;
      cbChar = cbDefault;
      if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = 1;
    }
    if (cbMultiByte > 0) {
      if (cbTotal + static_cast<int64_t>(cbChar) > cbMultiByte) return 0;  // buffer too small
      std::memcpy(lpMultiByteStr + cbTotal, pBytes, cbChar);
    }
    cbTotal += static_cast<int64_t>(cbChar);
    if (cbTotal > INT32_MAX) return 0;
  }
  return static_cast<int>(cbTotal);
}
