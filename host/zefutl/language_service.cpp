// The host's UI-language service: finds the localized resource module for
// the user's language and keeps every module it loaded for the process.
//
// Modules live in <dir>/<language>/<file name>, where <dir> is the directory
// that ZEFUTL_RESOURCE_DIR names (an absolute path) or else the "resources"
// directory beside this library. Never the current directory.
#ifndef _WIN32  // language_service_windows.cpp on Windows
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "host/zefutl/zefutl.h"
#include "platform/resource_module.h"

namespace {

constexpr const char* RESOURCE_DIR_SETTING = "ZEFUTL_RESOURCE_DIR";

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::string MessagesLocale() {
  for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* pszValue = std::getenv(pszName);
    if (pszValue != nullptr && pszValue[0] != 0) return pszValue;
  }
  return {};
}

// The module languages to try, best first: German for a German locale ("de",
// "de_DE.UTF-8", "de_AT"), then English, which every other locale gets,
// "C" and "POSIX" included.
const char* const* LanguagesFor(const std::string& locale) {
  static const char* const kGerman[] = {"de", "en", nullptr};
  static const char* const kEnglish[] = {"en", nullptr};
  return locale.rfind("de", 0) == 0 ? kGerman : kEnglish;
}

// The directory beside this library, found from one of its own functions.
std::string LibraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&MessagesLocale), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  char szPath[PATH_MAX];
  if (realpath(info.dli_fname, szPath) == nullptr) return {};
  std::string path(szPath);
  size_t iSlash = path.rfind('/');
  if (iSlash == std::string::npos) return {};
  return path.substr(0, iSlash == 0 ? 1 : iSlash);
}

std::string ResourceDirectory() {
  const char* pszSetting = std::getenv(RESOURCE_DIR_SETTING);
  if (pszSetting != nullptr && pszSetting[0] != 0) {
    // A relative setting would mean the current directory.
    return pszSetting[0] == '/' ? std::string(pszSetting) : std::string();
  }
  std::string directory = LibraryDirectory();
  if (!directory.empty()) directory.append("/resources");
  return directory;
}

// The module's file name in UTF-8; false when it is no plain file name.
bool TakePlainFileName(const WCHAR* pszName, std::string* pName) {
  if (pszName == nullptr) return false;
  char szBytes[4];
  for (size_t i = 0; pszName[i] != 0; ++i) {
    uint32_t nPoint = pszName[i];
    if (nPoint >= 0xD800 && nPoint <= 0xDBFF && pszName[i + 1] >= 0xDC00 && pszName[i + 1] <= 0xDFFF) {
      nPoint = 0x10000 + ((nPoint - 0xD800) << 10) + (pszName[i + 1] - 0xDC00u);
      ++i;
    } else if (nPoint >= 0xD800 && nPoint <= 0xDFFF) {
      return false;
    }
    if (nPoint == '/' || nPoint == '\\' || nPoint < 0x20) return false;
    size_t cbPoint = 1;
    if (nPoint < 0x80) {
      szBytes[0] = static_cast<char>(nPoint);
    } else if (nPoint < 0x800) {
      szBytes[0] = static_cast<char>(0xC0 | (nPoint >> 6));
      szBytes[1] = static_cast<char>(0x80 | (nPoint & 0x3F));
      cbPoint = 2;
    } else if (nPoint < 0x10000) {
      szBytes[0] = static_cast<char>(0xE0 | (nPoint >> 12));
      szBytes[1] = static_cast<char>(0x80 | ((nPoint >> 6) & 0x3F));
      szBytes[2] = static_cast<char>(0x80 | (nPoint & 0x3F));
      cbPoint = 3;
    } else {
      szBytes[0] = static_cast<char>(0xF0 | (nPoint >> 18));
      szBytes[1] = static_cast<char>(0x80 | ((nPoint >> 12) & 0x3F));
      szBytes[2] = static_cast<char>(0x80 | ((nPoint >> 6) & 0x3F));
      szBytes[3] = static_cast<char>(0x80 | (nPoint & 0x3F));
      cbPoint = 4;
    }
    pName->append(szBytes, cbPoint);
  }
  return !pName->empty() && *pName != "." && *pName != "..";
}

// Every module loaded, by path; they stay loaded for the process, as DLLs do.
std::mutex g_cacheLock;
std::map<std::string, HMODULE>& LoadedModules() {
  static std::map<std::string, HMODULE>* pModules = new std::map<std::string, HMODULE>();
  return *pModules;
}

HMODULE LoadCached(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_cacheLock);
  std::map<std::string, HMODULE>& modules = LoadedModules();
  auto found = modules.find(path);
  if (found != modules.end()) return found->second;
  HMODULE hModule = LoadResourceModule(path.c_str());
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
    std::string name;
    if (!TakePlainFileName(pszModuleName, &name)) return nullptr;
    std::string directory = ResourceDirectory();
    if (directory.empty()) return nullptr;
    for (const char* const* ppszLanguage = LanguagesFor(MessagesLocale()); *ppszLanguage != nullptr;
         ++ppszLanguage) {
      std::string path = directory;
      path.append("/").append(*ppszLanguage).append("/").append(name);
      HMODULE hModule = LoadCached(path);
      if (hModule != nullptr) return hModule;
    }
  } catch (...) {
  }
  return nullptr;
}
#endif
