/*
 * Hands C callers the version text as a string fixed at compile time.
 */
#include "cthost/cthost.h"

extern "C" const char* CtHostVersion(void) { return CTHOST_VERSION_TEXT; }
