/*
 * Gives the tests one set of three functions with two bodies, chosen by _WIN32. On Windows they
 * use the Win32 calls and write a real resource module; elsewhere they use POSIX calls and write a
 * line of string-table text in its place.
 */
#include "tests/support/test_platform.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#ifdef _WIN32

void SetTestEnvironment(const char* pszName, const char* pszValue) {
  // A null value deletes the variable from the process's environment.
  SetEnvironmentVariableA(pszName, pszValue);
  // The C runtime keeps its own copy for getenv; "NAME=" removes it there.
  std::string setting = std::string(pszName) + "=" + (pszValue != nullptr ? pszValue : "");
  _putenv(setting.c_str());
}

std::filesystem::path MakeTestDirectory(const char* pszPrefix) {
  static int nNext = 0;
  wchar_t szTemp[MAX_PATH];
  GetTempPathW(MAX_PATH, szTemp);
  std::filesystem::path root;
  do {
    // create_directory returns false for a directory that already exists, such as one left by an
    // earlier process with the same id, and the loop then tries the next number. Other errors
    // throw and so end the loop.
    root = std::filesystem::path(szTemp) /
           (std::string(pszPrefix) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(nNext++));
  } while (!std::filesystem::create_directory(root));
  return root;
}

// A copy of the built English module with its resources replaced by one
// string-table block: 16 strings, each its length in UTF-16 units and the units.
void WriteStringModule(const std::filesystem::path& path, UINT uId, const std::string& text) {
  wchar_t szProgram[MAX_PATH];
  DWORD cch = GetModuleFileNameW(nullptr, szProgram, MAX_PATH);
  std::filesystem::path model = std::filesystem::path(std::wstring(szProgram, cch)).parent_path() /
                                L"resources" / L"en" / L"ZOZIdor.dll";
  // Resource updates edit an existing module, so a complete one is copied first; it must lie in
  // resources/en beside the test program.
  std::filesystem::copy_file(model, path, std::filesystem::copy_options::overwrite_existing);

  // With no buffer the call only returns the number of UTF-16 units. The length is passed
  // explicitly, so no terminating zero is counted.
  int cchText = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::vector<WORD> block;
  for (UINT uSlot = 0; uSlot < 16; ++uSlot) {
    // String 35 is slot 35 % 16 = 3 of block 35 / 16 + 1 = 3. The other slots still need their
    // zero length, because a reader finds a slot by stepping over those before it.
    if (uSlot != uId % 16) {
      block.push_back(0);
      continue;
    }
    block.push_back(static_cast<WORD>(cchText));
    size_t iFirst = block.size();
    block.resize(iFirst + static_cast<size_t>(cchText));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(block.data() + iFirst), cchText);
  }
  // TRUE drops the resources the copy came with.
  HANDLE hUpdate = BeginUpdateResourceW(path.c_str(), TRUE);
  if (hUpdate == nullptr) return;
  UpdateResourceW(hUpdate, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(uId / 16 + 1),
                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), block.data(),
                  static_cast<DWORD>(block.size() * sizeof(WORD)));
  // FALSE writes the changes out; TRUE would discard them.
  EndUpdateResourceW(hUpdate, FALSE);
}

#else

void SetTestEnvironment(const char* pszName, const char* pszValue) {
  if (pszValue != nullptr) {
    setenv(pszName, pszValue, 1);
  } else {
    unsetenv(pszName);
  }
}

std::filesystem::path MakeTestDirectory(const char* pszPrefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / pszPrefix).string() + "_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  return mkdtemp(buffer.data());
}

// The string-table source that LoadStringW reads off Windows.
void WriteStringModule(const std::filesystem::path& path, UINT uId, const std::string& text) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete on
  // return.
  std::ofstream(path) << "STRINGTABLE BEGIN " << uId << ", \"" << text << "\" END\n";
}

#endif
