// libtiff's failures as ctconv keeps them: libtiff reports through
// process-wide handlers, so each thread keeps its own first message, in a
// fixed buffer (nothing may throw inside libtiff).
#pragma once

#include <tiffio.h>

#include <memory>
#include <string>

#include "tools/ctconv/errors.h"

// Before each reader or writer starts: installs the handlers once and clears
// the thread's message. Messages that begin with the file's name (libtiff
// names it in some) lose it: ctconv names the file itself.
void InstallTiffHandlers(const std::string& fileName);

// The thread's message, "" when none.
const char* TiffMessage();
// Keeps pszMessage as the thread's message unless one is kept already.
void RecordTiffMessage(const char* pszMessage);

// The code with what failed and libtiff's message in parentheses.
CTCONVSTATUS TiffFailure(int nCode, const char* pszWhat);

struct TIFFCLOSER {
  void operator()(TIFF* pTiff) const { TIFFClose(pTiff); }
};
using TIFFHANDLE = std::unique_ptr<TIFF, TIFFCLOSER>;
