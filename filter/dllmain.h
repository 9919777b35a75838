// The library's loader entry point. On Windows the real DllMain; elsewhere
// the same function, which nothing calls but the tests.
#pragma once

#include "platform/winapi.h"

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved);
#else
BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved);
#endif
