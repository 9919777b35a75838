// The DLL's own state: its handle (for its path) and the count of live
// objects and locks that DllCanUnloadNow answers from.
#pragma once

#include <windows.h>

HMODULE CtWicModule();
void CtWicAddObject();
void CtWicReleaseObject();
