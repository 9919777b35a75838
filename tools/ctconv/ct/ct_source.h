// A CT input opened on a host library handle: a named file by its path, which
// the library reads with positioned reads or maps; standard input through the
// library's stream source over the input file ctconv holds it in.
#pragma once

#include "cthost/cthost.h"
#include "tools/ctconv/platform/input_file.h"

// CTHOST_OK or the library's code, its sentence on the handle.
int OpenCtSource(CTHOST* pHost, INPUTFILE* pInput);
