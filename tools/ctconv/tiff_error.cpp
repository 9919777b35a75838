/*
 * Turns libtiff's printf-style error callbacks into one line of text that a failure status can
 * quote. InstallTiffHandlers resets the calling thread's state, so it has to run before that
 * thread's libtiff work. From then on the error handler or RecordTiffMessage fills the empty
 * buffer, and TiffFailure appends whatever is there.
 */
#include "tools/ctconv/tiff_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

thread_local char t_szTiffError[256];
thread_local char t_szFileName[256];

void RecordTiffError(const char*, const char* pszFormat, va_list args) {
  if (t_szTiffError[0] != 0) return;
  std::vsnprintf(t_szTiffError, sizeof t_szTiffError, pszFormat, args);
  const size_t cbName = std::strlen(t_szFileName);
  // With the name "a.tif", "a.tif: bad tag" becomes "bad tag": five bytes of name and two of
  // separator go, and the terminator moves too.
  if (cbName > 0 && std::strncmp(t_szTiffError, t_szFileName, cbName) == 0 &&
      std::strncmp(t_szTiffError + cbName, ": ", 2) == 0) {
    std::memmove(t_szTiffError, t_szTiffError + cbName + 2, std::strlen(t_szTiffError + cbName + 2) + 1);
  }
}

void IgnoreTiffWarning(const char*, const char*, va_list) {}

}  // namespace

void InstallTiffHandlers(const std::string& fileName) {
  static const bool bInstalled = [] {
    TIFFSetErrorHandler(RecordTiffError);
    TIFFSetWarningHandler(IgnoreTiffWarning);
    return true;
  }();
  (void)bInstalled;
  t_szTiffError[0] = 0;
  std::snprintf(t_szFileName, sizeof t_szFileName, "%s", fileName.c_str());
}

const char* TiffMessage() { return t_szTiffError; }

void RecordTiffMessage(const char* pszMessage) {
  if (t_szTiffError[0] == 0) std::snprintf(t_szTiffError, sizeof t_szTiffError, "%s", pszMessage);
}

CTCONVSTATUS TiffFailure(int nCode, const char* pszWhat) {
  std::string detail = pszWhat;
  if (t_szTiffError[0] != 0) detail += std::string(" (") + t_szTiffError + ")";
  return MakeStatus(nCode, detail);
}
