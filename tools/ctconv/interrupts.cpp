#include "tools/ctconv/interrupts.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include "platform/winapi.h"
#include "tools/ctconv/windows_files.h"
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

// One slot a job running at once: more jobs than slots only lose the
// clean-up on interrupt. Paths are fixed arrays so the handler reads them
// without allocating.
constexpr int kSlots = 256;
constexpr size_t kPathSize = 4096;

struct TEMPSLOT {
  std::atomic<bool> bTaken{false};  // owned by a job
  std::atomic<bool> bLive{false};   // path is complete and the file exists
  char szPath[kPathSize];
};

TEMPSLOT g_slots[kSlots];

#ifdef _WIN32
// Runs on a thread of its own for Ctrl-C, Ctrl-Break and a closed console.
BOOL WINAPI RemoveTemporaryFiles(DWORD /*nEvent*/) {
  for (TEMPSLOT& slot : g_slots) {
    if (slot.bLive.load()) RemoveFileUtf8(slot.szPath);
  }
  return FALSE;  // the default handler then ends the process
}
#else
extern "C" void RemoveTemporaryFiles(int nSignal) {
  for (TEMPSLOT& slot : g_slots) {
    if (slot.bLive.load()) unlink(slot.szPath);
  }
  // End as the signal would have ended the process.
  std::signal(nSignal, SIG_DFL);
  std::raise(nSignal);
}
#endif

}  // namespace

void InstallInterruptCleanup() {
#ifdef _WIN32
  SetConsoleCtrlHandler(RemoveTemporaryFiles, TRUE);
#else
  static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags");
  for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = RemoveTemporaryFiles;
    sigemptyset(&action.sa_mask);
    sigaction(nSignal, &action, nullptr);
  }
#endif
}

int RememberTemporaryFile(const char* pszPath) {
  const size_t cbPath = std::strlen(pszPath) + 1;
  if (cbPath > kPathSize) return -1;
  for (int nSlot = 0; nSlot < kSlots; ++nSlot) {
    TEMPSLOT& slot = g_slots[nSlot];
    if (slot.bTaken.exchange(true)) continue;
    std::memcpy(slot.szPath, pszPath, cbPath);
    slot.bLive.store(true);
    return nSlot;
  }
  return -1;
}

void ForgetTemporaryFile(int nSlot) {
  if (nSlot < 0 || nSlot >= kSlots) return;
  g_slots[nSlot].bLive.store(false);
  g_slots[nSlot].bTaken.store(false);
}
