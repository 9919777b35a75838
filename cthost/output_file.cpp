/*
 * Collects an export under a temporary dot name in the target's own directory, so that the final
 * move need not cross file systems. The order is Create, any number of Write calls, then Commit. A
 * failed Write is remembered and makes Commit refuse the file, even if later writes succeed.
 * Discard cleans up after a failed Commit and in the destructor, going by m_pStream and m_tempPath
 * to see what is left to undo.
 */
#include "cthost/output_file.h"

#include <cerrno>
#include <cstring>

#include "cthost/cthost.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "cthost/utf.h"
#include "cthost/windows_errors.h"
#include "platform/winapi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

// "out.ct" gives ".", "/out.ct" gives "/" and "a/b/out.ct" gives "a/b". Without the case for
// position 0, a file in the root would get an empty directory.
std::string DirectoryOf(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  if (nSlash == std::string::npos) return ".";
  if (nSlash == 0) return path.substr(0, 1);
  return path.substr(0, nSlash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  return nSlash == std::string::npos ? path : path.substr(nSlash + 1);
}

#ifdef _WIN32

std::wstring Wide(const std::string& path) {
  const std::u16string wide = Utf16FromUtf8(path.c_str());
  // wchar_t holds one UTF-16 unit on Windows, so the units are copied one for one, surrogate pairs
  // included.
  return std::wstring(wide.begin(), wide.end());
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A new file, never one that exists (the C runtime's fopen ignores "x"):
// null with errno EEXIST when the name is taken.
FILE* CreateNewFile(const std::string& path) {
  const int fd = _wopen(Wide(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* pStream = _fdopen(fd, "wb");
  if (pStream == nullptr) {
    // The descriptor is still open and the empty file already exists, so both are undone here.
    // errno is put aside first because the clean-up calls may change it.
    const int nErrno = errno;
    _close(fd);
    _wremove(Wide(path).c_str());
    errno = nErrno;
  }
  return pStream;
}

#else

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link whose target is missing still counts as
  // taken.
  return lstat(path.c_str(), &info) == 0;
}

// The permissions a new file gets: the process's umask read without
// changing it (umask() would, for every thread), 022 when it cannot be read.
mode_t NewFileMode() {
  mode_t nMask = 022;
  if (FILE* pStatus = std::fopen("/proc/self/status", "re")) {
    char szLine[256];
    while (std::fgets(szLine, sizeof szLine, pStatus) != nullptr) {
      if (std::strncmp(szLine, "Umask:", 6) == 0) {
        // The value is in octal: "0022" gives a mask of 022, and the new file's mode becomes 0644.
        nMask = static_cast<mode_t>(std::strtoul(szLine + 6, nullptr, 8)) & 0777;
        break;
      }
    }
    std::fclose(pStatus);
  }
  return 0666 & ~nMask;
}

#endif

}  // namespace

OUTPUTFILE::~OUTPUTFILE() { Discard(); }

int OUTPUTFILE::Create(const char* pszTarget, bool bReplace, std::string* pReason) {
  m_target = pszTarget;
  m_bReplace = bReplace;
  m_nWriteErrno = 0;
  // An early answer that spares the caller a whole export. The target can still appear later, so
  // Commit tests again.
  if (!bReplace && PathExists(m_target)) return CTHOST_ERR_EXISTS;
  const std::string stem = DirectoryOf(m_target) + "/." + BaseNameOf(m_target) + ".";
#ifdef _WIN32
  static volatile LONG s_nCounter = 0;
  for (int nTry = 0; nTry < 100 && m_pStream == nullptr; ++nTry) {
    // The process id keeps processes apart and the atomic counter keeps threads apart. A name left
    // over from an earlier run gives EEXIST and the next number is tried; other errors end the
    // loop.
    const std::string temp = stem + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(InterlockedIncrement(&s_nCounter)) + ".tmp";
    m_pStream = CreateNewFile(temp);
    if (m_pStream != nullptr) m_tempPath = temp;
    if (m_pStream == nullptr && errno != EEXIST) break;
  }
  if (m_pStream == nullptr) {
    *pReason = std::strerror(errno);
    return CTHOST_ERR_WRITE;
  }
#else
  std::string temp = stem + "XXXXXX";
  // mkostemp writes the chosen name over the X characters in temp, and later steps use that name.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *pReason = std::strerror(errno);
    return CTHOST_ERR_WRITE;
  }
  // mkostemp creates the file for its owner only, so the ordinary permissions are set here. Until
  // fdopen succeeds the descriptor belongs to this function, which is why the failure branch
  // closes it directly.
  if (fchmod(fd, NewFileMode()) != 0 || (m_pStream = fdopen(fd, "wb")) == nullptr) {
    *pReason = std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return CTHOST_ERR_WRITE;
  }
  m_tempPath = temp;
#endif
  return CTHOST_OK;
}

bool OUTPUTFILE::Write(const void* pBytes, size_t cbBytes) {
  if (m_pStream == nullptr) return false;
  // fwrite need not set errno when it fails. Clearing it first keeps an old value from being
  // reported, and EIO stands in when nothing was set.
  errno = 0;
  if (std::fwrite(pBytes, 1, cbBytes, m_pStream) != cbBytes) {
    m_nWriteErrno = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

int OUTPUTFILE::Commit(std::string* pReason) {
  if (m_pStream == nullptr) {
    *pReason = "no output is open";
    return CTHOST_ERR_WRITE;
  }
  errno = 0;
  // Buffered bytes may meet a full disk only at the flush, so success of the Write calls alone
  // does not prove the data went out.
  bool bWritten = m_nWriteErrno == 0 && std::fflush(m_pStream) == 0 && !std::ferror(m_pStream);
  int nErrno = m_nWriteErrno != 0 ? m_nWriteErrno : (errno != 0 ? errno : EIO);
#ifdef _WIN32
  if (bWritten && _commit(_fileno(m_pStream)) != 0) {
    bWritten = false;
    nErrno = errno;
  }
#else
  // The data is forced to disk before the move, so that a crash soon afterwards does not leave the
  // target's name on a partly written file.
  if (bWritten && fsync(fileno(m_pStream)) != 0) {
    bWritten = false;
    nErrno = errno;
  }
#endif
  // fclose gives up the stream even when it fails, so the pointer is cleared either way. An
  // earlier error is kept as the reason.
  if (std::fclose(m_pStream) != 0 && bWritten) {
    bWritten = false;
    nErrno = errno;
  }
  m_pStream = nullptr;
  if (!bWritten) {
    *pReason = std::strerror(nErrno);
    Discard();
    return CTHOST_ERR_WRITE;
  }
#ifdef _WIN32
  // One step, and without bReplace never onto a file that appeared while the export ran.
  const DWORD dwFlags = MOVEFILE_WRITE_THROUGH | (m_bReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(Wide(m_tempPath).c_str(), Wide(m_target).c_str(), dwFlags)) {
    nErrno = ErrnoFromWindowsError(GetLastError());
    Discard();
    if (nErrno == EEXIST) return CTHOST_ERR_EXISTS;
    *pReason = std::strerror(nErrno);
    return CTHOST_ERR_WRITE;
  }
#else
  if (m_bReplace) {
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
      *pReason = std::strerror(errno);
      Discard();
      return CTHOST_ERR_WRITE;
    }
  } else if (link(m_tempPath.c_str(), m_target.c_str()) == 0) {
    // A link never replaces a file that appeared while the export ran.
    unlink(m_tempPath.c_str());
  } else {
    nErrno = errno;
    // File systems without hard links: check, then rename.
    const bool bNoLinks = nErrno == EPERM || nErrno == ENOTSUP || nErrno == EOPNOTSUPP;
    if (nErrno == EEXIST || (bNoLinks && PathExists(m_target))) {
      Discard();
      return CTHOST_ERR_EXISTS;
    }
    // Where links work, any other link error is final. Otherwise rename does the move, and the
    // reason comes from whichever call failed last.
    if (!bNoLinks || rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
      *pReason = std::strerror(bNoLinks ? errno : nErrno);
      Discard();
      return CTHOST_ERR_WRITE;
    }
  }
#endif
  // The temporary name no longer belongs to this object; clearing it keeps the destructor from
  // deleting anything under it.
  m_tempPath.clear();
  return CTHOST_OK;
}

// Each part is cleared once undone, so a second call does nothing.
void OUTPUTFILE::Discard() {
  if (m_pStream != nullptr) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
  }
  if (!m_tempPath.empty()) {
#ifdef _WIN32
    _wremove(Wide(m_tempPath).c_str());
#else
    unlink(m_tempPath.c_str());
#endif
    m_tempPath.clear();
  }
}
