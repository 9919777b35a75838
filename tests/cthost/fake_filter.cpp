// A stand-in for the filter library, loaded by the host library in its
// place, whose behaviour is scripted by the file it is given: the header's
// name (or an export's name) says what to do, so each failure of the filter
// side can be produced on purpose.
//   "open:N"     the open fails with nError N (0: with nError untouched)
//   "import:N"   the import delivers one row, then fails with N
//   "export:N"   the export fails with N before writing
//   "rows:wide"  a row one pixel wider than asked      "rows:twice"  a row twice
//   "rows:few"   one row fewer, then success           "rows:order"  rows out of order
//   "rows:null"  a row without pixels                  "rows:many"   a row past the last
//   "getrow:skip" the export asks for row 1 before row 0
// Built without FAKE_FILTER_ENTRY, it has no FilterEntry; with
// FAKE_FILTER_UNBOUND, every call fails without a code, as a filter that
// cannot bind its resource module does.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block/fltclipdata.h"

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(FAKE_FILTER_ENTRY) && !defined(FAKE_FILTER_UNBOUND)
namespace {

constexpr int kWidth = 4;
constexpr int kHeight = 3;

// The script kept for the block between the open and the import.
struct FAKESTATE {
  char szScript[81];
};

bool Scripted(const char* pszScript, const char* pszAction, int* pnValue = nullptr) {
  const size_t cch = std::strlen(pszAction);
  if (std::strncmp(pszScript, pszAction, cch) != 0) return false;
  if (pnValue != nullptr) *pnValue = std::atoi(pszScript + cch);
  return true;
}

int Open(FLTCLIPDATA* pData) {
  if (pData->pFilterData == nullptr) {
    uint8_t header[2048] = {};
    if (pData->pfnRead(pData, header, 2048) != 2048) {
      pData->nError = 6;
      return 0;
    }
    FAKESTATE* pState = static_cast<FAKESTATE*>(std::calloc(1, sizeof(FAKESTATE)));
    std::memcpy(pState->szScript, header, 80);
    pData->pFilterData = pState;
  }
  const char* pszScript = static_cast<FAKESTATE*>(pData->pFilterData)->szScript;
  int nCode = 0;
  if (Scripted(pszScript, "open:", &nCode)) {
    if (nCode != 0) pData->nError = nCode;
    return 0;
  }
  pData->nWidth = kWidth;
  pData->nHeight = kHeight;
  pData->nBitsPerPixel = 32;
  pData->nSourceBitsPerPixel = 32;
  pData->nXResolution = 2834646;
  pData->nYResolution = 2834646;
  return 1;
}

int Import(FLTCLIPDATA* pData) {
  if (!Open(pData)) return 0;
  const char* pszScript = static_cast<FAKESTATE*>(pData->pFilterData)->szScript;
  const RECT rc = pData->rcRegion;
  const bool bWhole = rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
  const int nWidth = bWhole ? kWidth : rc.right - rc.left + 1;
  const int nHeight = bWhole ? kHeight : rc.bottom - rc.top + 1;
  std::vector<uint8_t> row(static_cast<size_t>(nWidth + 1) * 4, 0x11);
  pData->pfnPutRows(pData, 0, 0, 0, 0, 0, 0, pData->pUserData);
  int nCode = 0;
  for (int k = 0; k < nHeight; ++k) {
    int nRow = nHeight - 1 - k;  // top first
    int nRowWidth = nWidth;
    const void* pPixels = row.data();
    if (Scripted(pszScript, "rows:wide")) nRowWidth = nWidth + 1;
    if (Scripted(pszScript, "rows:twice") && k == 1) nRow = nHeight - 1;
    if (Scripted(pszScript, "rows:few") && k == nHeight - 1) return 1;
    if (Scripted(pszScript, "rows:order") && k < 2) nRow = nHeight - 2 + k;
    if (Scripted(pszScript, "rows:null")) pPixels = nullptr;
    if (Scripted(pszScript, "rows:many") && k == 1) nRow = nHeight;
    if (pData->pfnPutRows(pPixels, nRow, 0, 1, nRowWidth, 0, 0, pData->pUserData) == 0) {
      if (pData->nError != 14) pData->nError = 5;
      return 0;
    }
    if (Scripted(pszScript, "import:", &nCode)) {
      pData->nError = nCode;
      return 0;
    }
  }
  return 1;
}

int Export(FLTCLIPDATA* pData) {
  std::string script;
  for (int i = 0; pData->pszName != nullptr && pData->pszName[i] != 0; ++i) {
    script.push_back(static_cast<char>(pData->pszName[i]));
  }
  int nCode = 0;
  if (Scripted(script.c_str(), "export:", &nCode)) {
    pData->nError = nCode;
    return 0;
  }
  std::vector<uint8_t> row(static_cast<size_t>(pData->nWidth + 1) * 4, 0);
  for (int k = 0; k < pData->nHeight; ++k) {
    int nRow = pData->nHeight - 1 - k;
    if (Scripted(script.c_str(), "getrow:skip") && k == 0) nRow = pData->nHeight - 2;
    pData->pfnGetRow(row.data(), 0, nRow, pData->nWidth, 1, pData);
    if (pData->pfnWrite(pData, row.data(), pData->nWidth, 0) == 0) {
      if (pData->nError != 14) pData->nError = 5;
      return 0;
    }
  }
  return 1;
}

int Close(FLTCLIPDATA* pData) {
  std::free(pData->pFilterData);
  pData->pFilterData = nullptr;
  std::free(pData->pPalette);
  pData->pPalette = nullptr;
  return 1;
}

}  // namespace
#endif

#if defined(FAKE_FILTER_ENTRY)
FAKE_EXPORT int FilterEntry(int nCommand, FLTCLIPDATA* pData) {
#if defined(FAKE_FILTER_UNBOUND)
  (void)nCommand;
  (void)pData;
  return 0;
#else
  switch (nCommand) {
    case 1: return Import(pData);
    case 2: return Export(pData);
    case 3: return Open(pData);
    case 6: return Close(pData);
    default: return 1;
  }
#endif
}
#else
FAKE_EXPORT int NotTheFilterEntry(int nCommand) { return nCommand; }
#endif
