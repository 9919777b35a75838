// Windows hands a program its arguments in UTF-16 through wmain (linked with
// -municode); ctconv takes every name in UTF-8, so any file name works, not
// only those of the ANSI code page, and a console is set to show UTF-8.
#ifdef _WIN32
#include <string>
#include <vector>

#include "tools/ctconv/main.h"
#include "files/utf.h"
#include "tools/ctconv/platform/windows_console.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(Utf8FromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  PrepareWindowsConsole();
  return CtconvMain(argc, pointers.data());
}
#endif
