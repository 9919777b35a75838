/*
 * Keeps libpng's message, cut to 199 characters, then jumps back to the caller's setjmp; warnings
 * are dropped.
 */
#include "tools/ctconv/png/png_error.h"

#include <cstdio>

void OnPngError(png_structp pPng, png_const_charp pszMessage) {
  PNGERROR* pError = static_cast<PNGERROR*>(png_get_error_ptr(pPng));
  std::snprintf(pError->szText, sizeof pError->szText, "%s", pszMessage);
  png_longjmp(pPng, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}
