// Windows: the scratch file that holds a pipe on standard input (the rest of
// ctconv's files go through files/native_files.h).
#pragma once

#ifdef _WIN32
#include <cstdio>

// A new file in the user's temporary folder, open for reading and writing in
// binary, removed when it is closed or the process ends. Null with errno.
FILE* CreateScratchFileUtf8();
#endif
