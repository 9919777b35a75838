/*
 * Creates the scratch file under a name made of the process id and a counter, trying up to 100
 * names. Windows deletes it when its handle closes, and no sharing is granted meanwhile.
 */
#include "tools/ctconv/platform/windows_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "files/native_files.h"
#include "platform/winapi.h"

FILE* CreateScratchFileUtf8() {
  wchar_t szFolder[MAX_PATH + 1];
  const DWORD cchFolder = GetTempPathW(MAX_PATH + 1, szFolder);
  // A result above MAX_PATH is the size the buffer would have needed, not a path length.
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
      // CREATE_NEW never opens an existing file, so a taken name just moves on to the next
      // counter.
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
    // The descriptor now owns the handle; closing it closes both.
    if (pStream == nullptr) _close(fd);
    return pStream;
  }
  errno = EEXIST;
  return nullptr;
}
#endif
