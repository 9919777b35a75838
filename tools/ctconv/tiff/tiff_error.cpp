/*
 * Builds the options that libtiff handles are opened with and turns what libtiff reports into a
 * CTCONVSTATUS. The error handler stores text in the TIFFMESSAGES record given to MakeTiffOptions,
 * and TiffFailure later adds that text to its own. An empty szFirst means that nothing is kept
 * yet.
 */
#include "tools/ctconv/tiff/tiff_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/ctconv/image/image.h"

namespace {

// Above any strip, tile or table of an image ctconv converts: a larger
// request comes from a damaged or hostile file.
constexpr tmsize_t kMaxTiffAllocation = static_cast<tmsize_t>(kMaxImageBytes);

int KeepTiffError(TIFF*, void* pUser, const char*, const char* pszFormat, va_list args) {
  TIFFMESSAGES* pMessages = static_cast<TIFFMESSAGES*>(pUser);
  // Later errors are often consequences of the first, so they are dropped.
  if (pMessages->szFirst[0] != 0) return 1;
  char* pszText = pMessages->szFirst;
  std::vsnprintf(pszText, sizeof pMessages->szFirst, pszFormat, args);
  const size_t cbName = std::strlen(pMessages->pszName);
  // Strips the handle's name, so "input: bad value" becomes "bad value". The two ranges overlap,
  // hence memmove, and the + 1 carries the terminator along.
  if (cbName > 0 && std::strncmp(pszText, pMessages->pszName, cbName) == 0 &&
      std::strncmp(pszText + cbName, ": ", 2) == 0) {
    std::memmove(pszText, pszText + cbName + 2, std::strlen(pszText + cbName + 2) + 1);
  }
  return 1;  // handled: nothing reaches the process-wide handlers
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TIFFOPTIONS MakeTiffOptions(TIFFMESSAGES* pMessages, uint64_t cbMostAllocated) {
  // Messages raised outside any handle's options would otherwise go to stderr.
  static const bool bSilenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)bSilenced;
  TIFFOPTIONS options(TIFFOpenOptionsAlloc());
  if (!options) return options;
  // A cap of 0 or one above the largest image falls back to kMaxTiffAllocation.
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      options.get(), cbMostAllocated != 0 && cbMostAllocated < static_cast<uint64_t>(kMaxTiffAllocation)
                         ? static_cast<tmsize_t>(cbMostAllocated)
                         : kMaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffError, pMessages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropTiffWarning, nullptr);
  return options;
}

void RecordTiffMessage(TIFFMESSAGES* pMessages, const char* pszMessage) {
  // The "%s" keeps percent signs in the message from being read as a format.
  if (pMessages->szFirst[0] == 0) std::snprintf(pMessages->szFirst, sizeof pMessages->szFirst, "%s", pszMessage);
}

CTCONVSTATUS TiffFailure(int nCode, const char* pszWhat, const TIFFMESSAGES& messages) {
  std::string detail = pszWhat;
  if (messages.szFirst[0] != 0) detail += std::string(" (") + messages.szFirst + ")";
  return MakeStatus(nCode, detail);
}
