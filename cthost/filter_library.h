// The filter library, loaded at run time: of it only FilterEntry is called.
#pragma once

#include <string>

#include "block/fltclipdata.h"

typedef int (*PFNFILTERENTRY)(int nCommand, FLTCLIPDATA* pData);

// Loads the library at pszPath (UTF-8), or when null the one in the private
// folder below this library's (installed) or else beside it (build tree),
// finds FilterEntry and binds the filter's resource module once for the
// process. CTHOST_OK, CTHOST_ERR_NOFILTER or CTHOST_ERR_BINDING (or a filter
// code), with the reason in *pReason. The library stays loaded for the life
// of the process.
int LoadFilterLibrary(const char* pszPath, PFNFILTERENTRY* ppfnFilterEntry, std::string* pReason);

// The folder that holds this library, without a trailing separator; "." when
// it cannot be found.
std::string HostLibraryDirectory();
