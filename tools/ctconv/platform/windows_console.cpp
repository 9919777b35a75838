/*
 * Switches the console to UTF-8 and escape sequences, noting in globals only what it really
 * changed; an exit handler puts those values back.
 */
#include "tools/ctconv/platform/windows_console.h"

#ifdef _WIN32
#include <cstdlib>
#include <initializer_list>

#include "platform/winapi.h"

namespace {

struct CONSOLEMODE {
  HANDLE hConsole = nullptr;
  DWORD nMode = 0;  // as it was
};

UINT g_nCodePage = 0;  // as it was; 0: not changed
CONSOLEMODE g_modes[2];

void RestoreConsole() {
  if (g_nCodePage != 0) SetConsoleOutputCP(g_nCodePage);
  for (const CONSOLEMODE& mode : g_modes) {
    if (mode.hConsole != nullptr) SetConsoleMode(mode.hConsole, mode.nMode);
  }
}

}  // namespace

void PrepareWindowsConsole() {
  bool bConsole = false;
  int nSlot = 0;
  for (DWORD nHandle : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE hOutput = GetStdHandle(nHandle);
    DWORD nMode = 0;
    // GetConsoleMode fails for a file or a pipe, which is thus skipped.
    if (hOutput == nullptr || hOutput == INVALID_HANDLE_VALUE || !GetConsoleMode(hOutput, &nMode)) continue;
    bConsole = true;
    // Consoles before Windows 10 refuse the mode; the bar then shows its escapes.
    if ((nMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        SetConsoleMode(hOutput, nMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      // When both handles lead to one console, the second finds the mode already on and takes no
      // slot, so the mode saved first is the one restored.
      g_modes[nSlot++] = {hOutput, nMode};
    }
  }
  if (!bConsole) return;
  const UINT nCodePage = GetConsoleOutputCP();
  if (nCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_nCodePage = nCodePage;
  std::atexit(RestoreConsole);
}
#endif
