// Files named by UTF-8 paths, through each platform's own calls: on Windows
// the wide-character API, since the ANSI code page spells few of the names a
// user can give. Failures come back as errno values, so messages read the same
// on every platform. The halves: native_files_posix.cpp, native_files_windows.cpp.
#pragma once

#include <cstdio>
#include <string>

FILE* OpenFileUtf8(const std::string& path, const char* pszMode);
bool PathExistsUtf8(const std::string& path);  // a dangling link exists too
void RemoveFileUtf8(const std::string& path);

// A new file named prefix plus a few characters, never one that exists, open
// for writing in binary with the permissions a new file gets; its name in
// *pPath. Null with errno on failure.
FILE* CreateUniqueFileUtf8(const std::string& prefix, std::string* pPath);

// The stream's file, written so far, onto the disk: 0, or an errno value.
int FlushFileToDisk(FILE* pStream);

// Moves a finished file onto target in one step. An existing target is
// replaced only with bReplace, and without it never one that appeared in
// the meantime (EEXIST). 0, or an errno value; from is left for the caller.
int MoveFileIntoPlaceUtf8(const std::string& from, const std::string& target, bool bReplace);

// Call once at start-up, before any thread, to take the permissions new
// files get from the umask; without it they are read for each new file from
// /proc/self/status, which leaves the umask alone. Nothing on Windows.
void RememberFileMode();

#ifdef _WIN32
// The errno value nearest to a Windows error code (strerror's words, not a number).
int ErrnoFromWindowsError(unsigned long nError);
int ErrnoFromLastError();
#endif
