#include "tools/ctconv/platform/windows_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "cthost/windows_errors.h"
#include "platform/winapi.h"
#include "tools/ctconv/platform/utf.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

int ErrnoFromLastError() { return ErrnoFromWindowsError(GetLastError()); }

FILE* OpenFileUtf8(const std::string& path, const char* pszMode) {
  const std::wstring mode(pszMode, pszMode + std::char_traits<char>::length(pszMode));
  return _wfopen(Wide(path).c_str(), mode.c_str());
}

FILE* CreateUniqueFileUtf8(const std::string& prefix, std::string* pPath) {
  // Unique across the threads of this process by the counter, across
  // processes by the process id; a clash with a stray file only costs a retry.
  static std::atomic<unsigned> s_nCounter{0};
  const unsigned nProcess = static_cast<unsigned>(GetCurrentProcessId());
  for (int nTry = 0; nTry < 100; ++nTry) {
    char szSuffix[32];
    std::snprintf(szSuffix, sizeof szSuffix, "%x-%x", nProcess, s_nCounter.fetch_add(1));
    const std::string path = prefix + szSuffix;
    const int fd = _wopen(Wide(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* pStream = _fdopen(fd, "wb");
    if (pStream == nullptr) {
      const int nErrno = errno;
      _close(fd);
      RemoveFileUtf8(path);
      errno = nErrno;
      return nullptr;
    }
    *pPath = path;
    return pStream;
  }
  errno = EEXIST;
  return nullptr;
}

FILE* CreateScratchFileUtf8() {
  wchar_t szFolder[MAX_PATH + 1];
  const DWORD cchFolder = GetTempPathW(MAX_PATH + 1, szFolder);
  if (cchFolder == 0 || cchFolder > MAX_PATH) {
    errno = ENOENT;
    return nullptr;
  }
  static std::atomic<unsigned> s_nCounter{0};
  for (int nTry = 0; nTry < 100; ++nTry) {
    const std::wstring path = std::wstring(szFolder) + L"ctconv-stdin-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(s_nCounter.fetch_add(1));
    const HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      errno = ErrnoFromLastError();
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(hFile), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(hFile);
      return nullptr;
    }
    FILE* pStream = _fdopen(fd, "w+b");
    if (pStream == nullptr) _close(fd);
    return pStream;
  }
  errno = EEXIST;
  return nullptr;
}

bool PathExistsUtf8(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveFileUtf8(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

int MoveFileIntoPlaceUtf8(const std::string& from, const std::string& target, bool bReplace) {
  const DWORD nFlags = MOVEFILE_WRITE_THROUGH | (bReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(Wide(from).c_str(), Wide(target).c_str(), nFlags)) return 0;
  return ErrnoFromWindowsError(GetLastError());
}

int FlushFileToDisk(FILE* pStream) { return _commit(_fileno(pStream)); }
#endif
