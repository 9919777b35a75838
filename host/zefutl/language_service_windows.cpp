// The host's UI-language service on Windows: finds the localized resource
// module for the user's UI language and keeps every module it loaded for the
// process.
//
// Modules live in <dir>\<language>\<file name>, where <dir> is the directory
// that ZEFUTL_RESOURCE_DIR names (an absolute path) or else the "resources"
// directory beside this DLL. They are loaded by full path as data-file image
// resources, so neither the current directory nor the DLL search path is ever
// consulted and no code of theirs runs.
#ifdef _WIN32
#include <map>
#include <mutex>
#include <string>

#include "host/zefutl/module_languages_windows.h"
#include "host/zefutl/zefutl.h"

namespace {

constexpr const wchar_t* RESOURCE_DIR_SETTING = L"ZEFUTL_RESOURCE_DIR";
constexpr DWORD MAX_PATH_UNITS = 32768;  // the longest path Windows accepts, in UTF-16 units

// A drive path (C:\ or C:/) or a UNC or device path (\\); anything else
// depends on the current directory or drive.
bool IsAbsolutePath(const std::wstring& path) {
  if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    return true;
  }
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring ResourceDirectorySetting() {
  std::wstring value(MAX_PATH_UNITS, L'\0');
  DWORD cch = GetEnvironmentVariableW(RESOURCE_DIR_SETTING, value.data(), MAX_PATH_UNITS);
  if (cch == 0 || cch >= MAX_PATH_UNITS) return {};
  value.resize(cch);
  return value;
}

// The directory of this DLL, found from one of its own functions.
std::wstring LibraryDirectory() {
  HMODULE hSelf = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&IsAbsolutePath), &hSelf)) {
    return {};
  }
  std::wstring path(MAX_PATH_UNITS, L'\0');
  DWORD cch = GetModuleFileNameW(hSelf, path.data(), MAX_PATH_UNITS);
  if (cch == 0 || cch >= MAX_PATH_UNITS) return {};  // failed, or cut short
  path.resize(cch);
  size_t iSlash = path.find_last_of(L"\\/");
  if (iSlash == std::wstring::npos) return {};
  path.resize(iSlash);
  return path;
}

std::wstring ResourceDirectory() {
  std::wstring setting = ResourceDirectorySetting();
  if (!setting.empty()) return IsAbsolutePath(setting) ? setting : std::wstring();
  std::wstring directory = LibraryDirectory();
  if (!directory.empty()) directory.append(L"\\resources");
  return directory;
}

// A plain file name: no directory, drive or stream part, no control
// characters, no unpaired surrogate, not "." or "..".
bool IsPlainFileName(const WCHAR* pszName) {
  if (pszName == nullptr || pszName[0] == 0) return false;
  size_t i = 0;
  for (; pszName[i] != 0; ++i) {
    WCHAR ch = pszName[i];
    if (ch < 0x20 || ch == L'\\' || ch == L'/' || ch == L':') return false;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      if (pszName[i + 1] < 0xDC00 || pszName[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (ch >= 0xDC00 && ch <= 0xDFFF) {
      return false;
    }
  }
  std::wstring name(pszName, i);
  return name != L"." && name != L"..";
}

// Every module loaded, by path; they stay loaded for the process.
std::mutex g_cacheLock;
std::map<std::wstring, HMODULE>& LoadedModules() {
  static std::map<std::wstring, HMODULE>* pModules = new std::map<std::wstring, HMODULE>();
  return *pModules;
}

HMODULE LoadCached(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(g_cacheLock);
  std::map<std::wstring, HMODULE>& modules = LoadedModules();
  auto found = modules.find(path);
  if (found != modules.end()) return found->second;
  HMODULE hModule =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (hModule != nullptr) modules.emplace(path, hModule);
  return hModule;
}

}  // namespace

VODO_DUZerariru& VODO_DUZerariru::GetInst() {
  static VODO_DUZerariru service;
  return service;
}

HMODULE VODO_DUZerariru::GetResourceModule(const WCHAR* pszModuleName) {
  // Nothing may escape into the caller, which is a filter without exceptions.
  try {
    if (!IsPlainFileName(pszModuleName)) return nullptr;
    std::wstring directory = ResourceDirectory();
    if (directory.empty()) return nullptr;
    for (const wchar_t* const* ppszLanguage = ModuleLanguagesFor(GetUserDefaultUILanguage());
         *ppszLanguage != nullptr; ++ppszLanguage) {
      std::wstring path = directory;
      path.append(L"\\").append(*ppszLanguage).append(L"\\").append(pszModuleName);
      HMODULE hModule = LoadCached(path);
      if (hModule != nullptr) return hModule;
    }
  } catch (...) {
  }
  return nullptr;
}
#endif
