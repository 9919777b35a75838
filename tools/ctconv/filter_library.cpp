/*
 * Finds the filter library next to the running executable, loads it and makes its first call.
 * LoadFilterLibrary builds the path from ExecutableDirectory and returns the entry point, which
 * the caller then passes to BindFilter. Each platform has its own branch for the path and the
 * loading, and both end in the same function pointer.
 */
#include "tools/ctconv/filter_library.h"

#include <climits>

#ifdef _WIN32
#include "platform/winapi.h"
#include "tools/ctconv/utf.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kFilterFileName = "ctfilter.dll";
#else
constexpr const char* kFilterFileName = "libctfilter.so";
#endif

// No FLTERR_ code: tells a failed binding (nError untouched) from any other failure.
constexpr int kUntouched = -1;

}  // namespace

std::string ExecutableDirectory() {
#ifdef _WIN32
  wchar_t szPath[MAX_PATH];
  const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  // A result equal to the buffer size means the path was cut off, so the current directory is used
  // instead.
  if (cch == 0 || cch == MAX_PATH) return ".";
  std::u16string path(reinterpret_cast<const char16_t*>(szPath), cch);
  const std::string utf8 = Utf8FromUtf16(path.c_str());
#else
  char szPath[PATH_MAX];
  // readlink writes no terminating null, so the string below is built from the returned length.
  const ssize_t cb = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
  if (cb <= 0) return ".";
  const std::string utf8(szPath, static_cast<size_t>(cb));
#endif
  const size_t nSlash = utf8.find_last_of("/\\");
  if (nSlash == std::string::npos) return ".";
  return utf8.substr(0, nSlash);
}

CTCONVSTATUS LoadFilterLibrary(PFNFILTERENTRY* ppfnFilterEntry) {
  const std::string path = ExecutableDirectory() + "/" + kFilterFileName;
#ifdef _WIN32
  const std::u16string widePath = Utf16FromUtf8(path);
  HMODULE hModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(widePath.c_str()));
  if (hModule == nullptr) return MakeStatus(CTCONV_NOFILTER, path);
  void* pfn = reinterpret_cast<void*>(GetProcAddress(hModule, "FilterEntry"));
  if (pfn == nullptr) return MakeStatus(CTCONV_NOFILTER, path + " has no FilterEntry");
#else
  // RTLD_NOW resolves the library's symbols here, so a missing one fails the load and not a later
  // call.
  void* hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (hModule == nullptr) {
    const char* pszError = dlerror();
    return MakeStatus(CTCONV_NOFILTER, pszError != nullptr ? pszError : path);
  }
  void* pfn = dlsym(hModule, "FilterEntry");
  if (pfn == nullptr) return MakeStatus(CTCONV_NOFILTER, path + " has no FilterEntry");
#endif
  // The library stays loaded for the life of the process.
  *ppfnFilterEntry = reinterpret_cast<PFNFILTERENTRY>(pfn);
  return {};
}

CTCONVSTATUS BindFilter(PFNFILTERENTRY pfnFilterEntry) {
  FLTCLIPDATA block{};
  block.nError = kUntouched;
  // A nonzero return is success. On a zero return, an nError still at the sentinel means the
  // filter set no reason, which is reported as a failed binding.
  if (pfnFilterEntry(0, &block) != 0) return {};
  if (block.nError == kUntouched) return MakeStatus(CTCONV_BINDING);
  return MakeStatus(block.nError);
}
