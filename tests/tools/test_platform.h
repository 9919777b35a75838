// What the ctconv tests do one way on POSIX systems and another on Windows:
// running a program, making a fresh directory, opening files by UTF-8 names.
#pragma once

#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/test_images.h"

// A program run with the arguments, its input empty; stdout and stderr as
// text with "\n" line ends; 128 + the signal for a program a signal ended.
// nAddressSpaceKiB > 0: in an address space of that many KiB (POSIX only).
RUNRESULT RunProgram(const std::string& program, const std::vector<std::string>& args,
                     long nAddressSpaceKiB);

// As RunProgram, in at most nCpuSeconds of processor time (POSIX: a run past
// it ends by SIGXCPU), with its peak resident memory and processor time (not
// measured on Windows).
RUNRESULT RunProgramMeasured(const std::string& program, const std::vector<std::string>& args, int nCpuSeconds);

// As RunProgram, standard input read from the file inputPath ("": empty)
// and standard output written to the file outputPath byte for byte; on POSIX
// both through pipes, so the program sees no file it could seek (on Windows
// the files themselves).
RUNRESULT RunProgramPiped(const std::string& program, const std::vector<std::string>& args,
                          const std::string& inputPath, const std::string& outputPath);

// A new, empty directory for one test.
std::string MakeScratchDirectory();

FILE* OpenUtf8File(const std::string& path, const char* pszMode);
TIFF* OpenUtf8Tiff(const std::string& path, const char* pszMode);
