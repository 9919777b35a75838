// Windows: a console shows ctconv's text, which is UTF-8, as UTF-8 (file
// names in any language read right) and its progress bar's escape sequences
// as cursor movements; the console's code page and modes are given back when
// ctconv ends. Files and pipes are left as they are.
#pragma once

#ifdef _WIN32
void PrepareWindowsConsole();
#endif
