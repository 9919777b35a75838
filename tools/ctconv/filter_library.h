// The filter library, loaded at run time from beside the executable, as a
// host loads it: only its one export, FilterEntry, is used.
#pragma once

#include <string>

#include "block/fltclipdata.h"
#include "tools/ctconv/errors.h"

typedef int (*PFNFILTERENTRY)(int nCommand, FLTCLIPDATA* pData);

// Loads the library and finds FilterEntry.
CTCONVSTATUS LoadFilterLibrary(PFNFILTERENTRY* ppfnFilterEntry);

// The first call of the process binds the filter's resource module. It is the
// one step of the filter that is not re-entrant, so it is made (with a command
// that does nothing) before any thread starts.
CTCONVSTATUS BindFilter(PFNFILTERENTRY pfnFilterEntry);

// The directory that holds the running executable, without a trailing slash.
std::string ExecutableDirectory();
