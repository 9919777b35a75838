// The filter's one export.
#pragma once

#include "block/fltclipdata.h"

#if defined(_WIN32)
#define FLT_EXPORT __declspec(dllexport)
#else
#define FLT_EXPORT __attribute__((visibility("default")))
#endif

// C linkage keeps the exported name unmangled, so it can be looked up as FilterEntry.
extern "C" FLT_EXPORT int FilterEntry(int nCommand, FLTCLIPDATA* pData);
