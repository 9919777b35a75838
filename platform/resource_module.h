// Resource modules off Windows: a string table in the same text that the
// Windows build compiles with windres (a STRINGTABLE block of `number "text"`
// rows, UTF-8). The host's language service loads one; LoadStringW reads it.
// On Windows a resource module is a resource-only DLL and none of this is used.
#pragma once

#ifndef _WIN32
#include "platform/winapi.h"

// Loads the module at the path (UTF-8). Returns null when it cannot be read or
// parsed.
HMODULE LoadResourceModule(const char* pszPath);
void FreeResourceModule(HMODULE hModule);
#endif
