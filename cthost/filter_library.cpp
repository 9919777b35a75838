#include "cthost/filter_library.h"

#include <mutex>
#include <vector>

#include "cthost/cthost.h"

#ifdef _WIN32
#include "files/utf.h"
#include "platform/winapi.h"
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kFilterFileName = "ctfilter.dll";
#else
constexpr const char* kFilterFileName = "libctfilter.so";
#endif

// No FLTERR_ code: tells a failed binding (nError untouched) from any other failure.
constexpr int kUntouched = -1;

// The first call into a filter binds its resource module, the one step of
// the filter that is not re-entrant: made once per filter, under a lock.
std::mutex g_bindLock;
// Guarded by g_bindLock and holding successes only, so a failed binding is tried again on the next
// load.
std::vector<PFNFILTERENTRY> g_boundFilters;

int BindFilter(PFNFILTERENTRY pfnFilterEntry, std::string* pReason) {
  std::lock_guard<std::mutex> lock(g_bindLock);
  for (PFNFILTERENTRY pfnBound : g_boundFilters) {
    if (pfnBound == pfnFilterEntry) return CTHOST_OK;
  }
  FLTCLIPDATA block{};
  block.nError = kUntouched;
  // Command 0 does nothing once the module is bound.
  if (pfnFilterEntry(0, &block) == 0) {
    // A code written by the filter is passed on with *pReason left as it was; only an untouched
    // nError means the binding itself failed.
    if (block.nError != kUntouched) return block.nError;
    *pReason = "the filter cannot bind its resource module";
    return CTHOST_ERR_BINDING;
  }
  g_boundFilters.push_back(pfnFilterEntry);
  return CTHOST_OK;
}

// Any function of this library: its address names the module that holds it.
void AnchorOfThisLibrary() {}

// Installed, the filter sits in the private folder below this library's
// (lib/<arch>/cthost/); in the build tree, and on Windows, beside it.
std::string DefaultFilterPath() {
  const std::string directory = HostLibraryDirectory();
#ifndef _WIN32
  const std::string privatePath = directory + "/" CTHOST_PRIVATE_DIR "/" + kFilterFileName;
  struct stat status {};
  if (stat(privatePath.c_str(), &status) == 0) return privatePath;
#endif
  return directory + "/" + kFilterFileName;
}

}  // namespace

std::string HostLibraryDirectory() {
  std::string path;
#ifdef _WIN32
  HMODULE hModule = nullptr;
  // The flags make the second argument an address instead of a name and leave the reference count
  // alone, so hModule needs no release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&AnchorOfThisLibrary), &hModule)) {
    return ".";
  }
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD cch = GetModuleFileNameW(hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (cch == 0) return ".";
    // A truncated name returns the full buffer size, so only a smaller count is a complete path.
    // Otherwise the buffer doubles from 260 up to 33280 characters before giving up.
    if (cch < buffer.size()) {
      std::u16string wide(reinterpret_cast<const char16_t*>(buffer.data()), cch);
      path = Utf8FromUtf16(wide.c_str());
      break;
    }
    if (buffer.size() > 32768) return ".";
    buffer.resize(buffer.size() * 2);
  }
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&AnchorOfThisLibrary), &info) == 0 || info.dli_fname == nullptr) {
    return ".";
  }
  path = info.dli_fname;
#endif
  const size_t nSlash = path.find_last_of("/\\");
  if (nSlash == std::string::npos) return ".";
  // For a library directly under the root, cutting at the slash would leave nothing, so the slash
  // itself is kept.
  if (nSlash == 0) return path.substr(0, 1);
  return path.substr(0, nSlash);
}

int LoadFilterLibrary(const char* pszPath, PFNFILTERENTRY* ppfnFilterEntry, std::string* pReason) {
  const std::string path = pszPath != nullptr ? std::string(pszPath) : DefaultFilterPath();
  void* pfn = nullptr;
#ifdef _WIN32
  const std::u16string widePath = Utf16FromUtf8(path);
  HMODULE hModule = LoadLibraryExW(reinterpret_cast<LPCWSTR>(widePath.c_str()), nullptr,
                                   LOAD_WITH_ALTERED_SEARCH_PATH);
  if (hModule == nullptr) {
    *pReason = "the filter library " + path + " cannot be loaded";
    return CTHOST_ERR_NOFILTER;
  }
  pfn = reinterpret_cast<void*>(GetProcAddress(hModule, "FilterEntry"));
#else
  void* hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (hModule == nullptr) {
    const char* pszError = dlerror();
    *pReason = "the filter library cannot be loaded: " +
               (pszError != nullptr ? std::string(pszError) : path);
    return CTHOST_ERR_NOFILTER;
  }
  pfn = dlsym(hModule, "FilterEntry");
#endif
  if (pfn == nullptr) {
    *pReason = "the filter library " + path + " has no FilterEntry";
    return CTHOST_ERR_NOFILTER;
  }
  *ppfnFilterEntry = reinterpret_cast<PFNFILTERENTRY>(pfn);
  return BindFilter(*ppfnFilterEntry, pReason);
}
