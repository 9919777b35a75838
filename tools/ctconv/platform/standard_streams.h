// "-" on the command line: standard input as an input file, standard output
// as an output, and how messages name them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/ctconv/command/errors.h"

// Standard input as a stream that can seek, from its first byte: itself when
// it is a regular file read from its start, else a copy of it all in an
// unnamed temporary file (a pipe: the readers of TIFF and of CT files stored
// by columns seek, and every reader wants the length), of at most
// cbMostHeld bytes: more is refused as soon as it arrives. The stream is the
// caller's to close.
CTCONVSTATUS OpenStandardInput(uint64_t cbMostHeld, FILE** ppStream, uint64_t* pcbSize);

// Standard output, switched to binary where that differs.
FILE* OpenStandardOutput();

// The name a message gives a file: "standard input" or "standard output" for "-".
std::string ShownInputName(const std::string& path);
std::string ShownOutputName(const std::string& path);
