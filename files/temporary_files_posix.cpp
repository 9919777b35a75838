#include "files/temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace {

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

}  // namespace

void InstallInterruptCleanup() {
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
}
