// The temporary files a process is writing, removed when it is interrupted
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and a closed
// console), so that a stopped program leaves nothing behind either. A program
// asks for that with InstallInterruptCleanup; a library never does, and its
// files are then only remembered. The halves: temporary_files_posix.cpp,
// temporary_files_windows.cpp.
#pragma once

#include <string>

// Call once at start-up, before any thread: on POSIX the signals are then
// taken by one thread of their own (every other thread blocks them), which
// removes the remembered files and ends the process as the signal would.
void InstallInterruptCleanup();

// Held while a temporary file is created and remembered, or removed or moved
// into place and forgotten; shared by every thread at once. The clean-up
// waits until no one holds it, so an interrupt never finds a file that exists
// but is not remembered; once the clean-up has begun, taking it waits until
// the process ends.
class TEMPFILELOCK {
 public:
  TEMPFILELOCK();
  ~TEMPFILELOCK();
  TEMPFILELOCK(const TEMPFILELOCK&) = delete;
  TEMPFILELOCK& operator=(const TEMPFILELOCK&) = delete;
};

// Both with a TEMPFILELOCK held. Remembering fails only when memory ran out
// (the caller then removes the file itself).
bool RememberTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

// The clean-up itself, for the platform halves: removes every remembered
// file and keeps every holder out, so nothing is created after.
void RemoveTemporaryFiles();
