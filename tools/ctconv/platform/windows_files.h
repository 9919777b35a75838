// Windows: files named by UTF-8 paths (the command line's, the output names
// made from it), reached through the wide-character API, since the ANSI code
// page spells few of the names a user can give. Errors come back as errno
// values, so messages read as on the other platforms.
#pragma once

#ifdef _WIN32
#include <cstdio>
#include <string>

FILE* OpenFileUtf8(const std::string& path, const char* pszMode);
// A new file named prefix plus a few characters, never one that exists, open
// for writing in binary; its name in *pPath. Null with errno on failure.
FILE* CreateUniqueFileUtf8(const std::string& prefix, std::string* pPath);
// A new file in the user's temporary folder, open for reading and writing in
// binary, removed when it is closed or the process ends. Null with errno.
FILE* CreateScratchFileUtf8();
bool PathExistsUtf8(const std::string& path);
void RemoveFileUtf8(const std::string& path);
// Moves a file onto target in one step; an existing target is replaced only
// with bReplace (EEXIST otherwise). 0 or an errno value.
int MoveFileIntoPlaceUtf8(const std::string& from, const std::string& target, bool bReplace);
// The errno value nearest to GetLastError(), for messages.
int ErrnoFromLastError();
// The stream's file, written so far, onto the disk (before it is moved into
// place); 0, or -1 with errno.
int FlushFileToDisk(FILE* pStream);
#endif
