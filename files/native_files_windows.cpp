/*
 * Carries out the file operations through Windows' wide-character calls, widening each UTF-8 path
 * just before use. Failures reach callers as errno values: the C runtime sets errno itself, while
 * a failed move has its Windows code translated. A new file is created, written through its
 * stream, flushed, closed and then moved, since Windows normally refuses to move or delete a file
 * that is still open.
 */
#include "files/native_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "files/utf.h"
#include "platform/winapi.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  // wchar_t is 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

int ErrnoFromWindowsError(unsigned long nError) {
  switch (nError) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DIRECTORY: return ENOTDIR;
    // Unlisted codes, 0 included, become EIO, so a failure never turns into the 0 that means
    // success.
    default: return EIO;
  }
}

int ErrnoFromLastError() { return ErrnoFromWindowsError(GetLastError()); }

void RememberFileMode() {}

FILE* OpenFileUtf8(const std::string& path, const char* pszMode) {
  const std::wstring mode(pszMode, pszMode + std::char_traits<char>::length(pszMode));
  return _wfopen(Wide(path).c_str(), mode.c_str());
}

bool PathExistsUtf8(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveFileUtf8(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

FILE* CreateUniqueFileUtf8(const std::string& prefix, std::string* pPath) {
  // Unique across the threads of a process by the counter, across processes
  // by the process id; a clash with a stray file only costs a retry. _wopen,
  // since the C runtime's fopen ignores "x".
  static std::atomic<unsigned> s_nCounter{0};
  const unsigned nProcess = static_cast<unsigned>(GetCurrentProcessId());
  for (int nTry = 0; nTry < 100; ++nTry) {
    char szSuffix[32];
    // Process 0x1a2c with the counter at 5 gives "1a2c-5"; fetch_add hands each try its own
    // number, even when threads race.
    std::snprintf(szSuffix, sizeof szSuffix, "%x-%x", nProcess, s_nCounter.fetch_add(1));
    const std::string path = prefix + szSuffix;
    const int fd = _wopen(Wide(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      // Only a name clash is worth another try; a missing folder or denied access would fail the
      // same way again.
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* pStream = _fdopen(fd, "wb");
    if (pStream == nullptr) {
      // Closing and deleting may change errno, so the reason _fdopen failed is kept across them.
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

// _commit sees only what has reached the descriptor, so the caller must fflush the stream first.
int FlushFileToDisk(FILE* pStream) { return _commit(_fileno(pStream)) == 0 ? 0 : errno; }

int MoveFileIntoPlaceUtf8(const std::string& from, const std::string& target, bool bReplace) {
  // One step, and without bReplace never onto a file that appeared in the meantime.
  const DWORD nFlags = MOVEFILE_WRITE_THROUGH | (bReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, and the caller gets EXDEV.
  if (MoveFileExW(Wide(from).c_str(), Wide(target).c_str(), nFlags)) return 0;
  return ErrnoFromLastError();
}
