// libpng's failures as ctconv keeps them: libpng reports an error by a
// longjmp, so every call into it goes through a small function of plain
// locals that sets the jump and returns false when it is taken.
#pragma once

#include <png.h>

struct PNGERROR {
  char szText[200];
};

// The error and warning functions for png_create_*_struct, with a PNGERROR
// as the error pointer: the message is kept, warnings are dropped.
[[noreturn]] void OnPngError(png_structp pPng, png_const_charp pszMessage);
void OnPngWarning(png_structp pPng, png_const_charp pszMessage);
