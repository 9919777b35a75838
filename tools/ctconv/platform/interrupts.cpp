#include "tools/ctconv/platform/interrupts.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/winapi.h"
#include "tools/ctconv/platform/windows_files.h"
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// The clean-up runs on a thread of its own (the signal thread, or Windows'
// console handler thread), never inside a signal handler, so it can wait for
// this lock and the list can be an ordinary vector.
std::mutex g_mutex;
std::vector<std::string> g_paths;  // guarded by g_mutex

// Removes every remembered file and keeps the lock: nothing is created after.
void RemoveTemporaryFiles() {
  g_mutex.lock();
  for (const std::string& path : g_paths) {
#ifdef _WIN32
    RemoveFileUtf8(path);
#else
    unlink(path.c_str());
#endif
  }
  g_paths.clear();
}

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD /*nEvent*/) {
  RemoveTemporaryFiles();
  return FALSE;  // the default handler then ends the process
}
#else
void WaitForSignals(sigset_t signals) {
  int nSignal = 0;
  while (sigwait(&signals, &nSignal) != 0) {
  }
  RemoveTemporaryFiles();
  // End as the signal would have ended the process.
  signal(nSignal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, nSignal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(nSignal);
  _exit(128 + nSignal);
}
#endif

}  // namespace

void InstallInterruptCleanup() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  // A closed pipe on standard output or error is a write that fails, not the
  // end of the process: the run goes on, and what it leaves is cleaned up as
  // for any failure.
  signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    struct sigaction current = {};
    if (sigaction(nSignal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, nSignal);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  try {
    std::thread(WaitForSignals, signals).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);  // no clean-up, but signals still end us
  }
#endif
}

TEMPFILELOCK::TEMPFILELOCK() { g_mutex.lock(); }

TEMPFILELOCK::~TEMPFILELOCK() { g_mutex.unlock(); }

bool RememberTemporaryFile(const std::string& path) {
  try {
    g_paths.push_back(path);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  const auto it = std::find(g_paths.begin(), g_paths.end(), path);
  if (it != g_paths.end()) g_paths.erase(it);
}
