// Building the CT header of an export and writing it through pfnWrite.
#include <cstdio>
#include <cstring>

#include "block/flterror.h"
#include "ct/ctformat.h"

// Room for one character of any ANSI code page or UTF-8 locale.
constexpr int kMaxCharBytes = 16;

// pszUnits[1] exists whenever pszUnits[0] is not the terminator.
static bool IsSurrogatePair(const WCHAR* pszUnits) {
  return pszUnits[0] >= 0xD800 && pszUnits[0] <= 0xDBFF && pszUnits[1] >= 0xDC00 &&
         pszUnits[1] <= 0xDFFF;
}

// The name in the thread's ANSI code page, cut after the last whole character
// that fits the 80 bytes; left zero when it cannot be converted.
static void PutCtName(const WCHAR* pszName, uint8_t* pHeader) {
  if (pszName == nullptr) return;
  // The whole name must convert, not only what fits.
  if (WideCharToMultiByte(CP_THREAD_ACP, 0, pszName, -1, nullptr, 0, nullptr, nullptr) <= 0) {
    return;
  }
  char chars[kMaxCharBytes];
  int cbName = 0;
  for (int i = 0; pszName[i] != 0;) {
    int cchUnits = IsSurrogatePair(pszName + i) ? 2 : 1;  // one character
    int cbChar = WideCharToMultiByte(CP_THREAD_ACP, 0, pszName + i, cchUnits, chars, kMaxCharBytes,
                                     nullptr, nullptr);
    if (cbChar <= 0) {
      std::memset(pHeader, 0, CT_NAME_SIZE);
      return;
    }
    if (cbName + cbChar > CT_NAME_SIZE) return;
    std::memcpy(pHeader + cbName, chars, static_cast<size_t>(cbChar));
    cbName += cbChar;
    i += cchUnits;
  }
}

// The 12 characters "+00000000640", no terminator.
static void PutCtInteger(int32_t nValue, uint8_t* pField) {
  char szText[32];
  std::snprintf(szText, sizeof szText, "+%.11d", nValue);
  std::memcpy(pField, szText, CT_INTEGER_SIZE);
}

// Millimetres spanned by nPixels at nResolution pixels per 10^6 millimetres;
// a resolution that is not positive counts as the 72 pixels per inch import reports.
static double CtSizeMillimetres(int32_t nPixels, int32_t nResolution) {
  if (nResolution <= 0) nResolution = CT_DEFAULT_RESOLUTION;
  return static_cast<double>(nPixels) * 1000000.0 / nResolution;
}

int WriteCtHeader(FLTCLIPDATA* pData) {
  uint8_t abyHeader[CT_HEADER_SIZE] = {};
  PutCtName(pData->pszName, abyHeader);
  abyHeader[CT_OFFSET_MARK] = 'C';
  abyHeader[CT_OFFSET_MARK + 1] = 'T';
  abyHeader[CT_OFFSET_UNITS] = CTUNITS_MM;
  if (pData->nBitsPerPixel == 8) {
    abyHeader[CT_OFFSET_SEPARATIONS] = 1;
    abyHeader[CT_OFFSET_MASK] = CTSEP_K;
  } else {
    abyHeader[CT_OFFSET_SEPARATIONS] = 4;
    abyHeader[CT_OFFSET_MASK] = CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K;
  }
  FormatCtReal(CtSizeMillimetres(pData->nHeight, pData->nYResolution),
               reinterpret_cast<char*>(abyHeader + CT_OFFSET_HEIGHT));
  FormatCtReal(CtSizeMillimetres(pData->nWidth, pData->nXResolution),
               reinterpret_cast<char*>(abyHeader + CT_OFFSET_WIDTH));
  PutCtInteger(pData->nHeight, abyHeader + CT_OFFSET_LINES);
  PutCtInteger(pData->nWidth, abyHeader + CT_OFFSET_PIXELS);
  // Scan direction 0: rows from the top, pixels from the left.
  if (pData->pfnWrite(pData, abyHeader, CT_HEADER_SIZE, 0) == 0) {
    StoreCallbackError(pData);
    return 0;
  }
  return 1;
}
