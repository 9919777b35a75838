#include "filter/dllmain.h"

// Nothing to set up or tear down: 1 for the four notifications, 0 otherwise.
#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
#else
BOOL DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
#endif
  switch (dwReason) {
    case DLL_PROCESS_DETACH:
    case DLL_PROCESS_ATTACH:
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
      return 1;
    default:
      return 0;
  }
}
