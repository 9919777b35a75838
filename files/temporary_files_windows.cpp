#include "files/temporary_files.h"

#include "platform/winapi.h"

namespace {

BOOL WINAPI OnConsoleEvent(DWORD /*nEvent*/) {
  RemoveTemporaryFiles();
  return FALSE;  // the default handler then ends the process
}

}  // namespace

void InstallInterruptCleanup() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }
