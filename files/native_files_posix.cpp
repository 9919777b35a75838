#include "files/native_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> g_nFileMode{-1};  // -1 until RememberFileMode

// The umask read without changing it (umask() would, for every thread), 022
// when it cannot be read.
mode_t ReadFileMode() {
  mode_t nMask = 022;
  if (FILE* pStatus = std::fopen("/proc/self/status", "re")) {
    char szLine[256];
    while (std::fgets(szLine, sizeof szLine, pStatus) != nullptr) {
      if (std::strncmp(szLine, "Umask:", 6) == 0) {
        nMask = static_cast<mode_t>(std::strtoul(szLine + 6, nullptr, 8)) & 0777;
        break;
      }
    }
    std::fclose(pStatus);
  }
  return 0666 & ~nMask;
}

// Read afresh for each file unless the program remembered it: a library
// follows the umask its program sets at any time.
mode_t NewFileMode() {
  const int nRemembered = g_nFileMode.load();
  return nRemembered >= 0 ? static_cast<mode_t>(nRemembered) : ReadFileMode();
}

}  // namespace

void RememberFileMode() {
  const mode_t nMask = umask(022);
  umask(nMask);
  g_nFileMode = static_cast<int>(0666 & ~nMask);
}

FILE* OpenFileUtf8(const std::string& path, const char* pszMode) { return std::fopen(path.c_str(), pszMode); }

bool PathExistsUtf8(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void RemoveFileUtf8(const std::string& path) { unlink(path.c_str()); }

FILE* CreateUniqueFileUtf8(const std::string& prefix, std::string* pPath) {
  std::string path = prefix + "XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* pStream = nullptr;
  if (fchmod(fd, NewFileMode()) != 0 || (pStream = fdopen(fd, "wb")) == nullptr) {
    const int nErrno = errno;
    close(fd);
    unlink(path.c_str());
    errno = nErrno;
    return nullptr;
  }
  *pPath = path;
  return pStream;
}

int FlushFileToDisk(FILE* pStream) { return fsync(fileno(pStream)) == 0 ? 0 : errno; }

int MoveFileIntoPlaceUtf8(const std::string& from, const std::string& target, bool bReplace) {
  if (bReplace) return rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  // One change to the folder instead of a link and an unlink (a batch's
  // outputs share one folder, whose changes the kernel makes one at a time);
  // file systems that cannot take the flag go on to the link.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
#endif
  // A link never replaces a file that appeared in the meantime.
  if (link(from.c_str(), target.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  const int nErrno = errno;
  // File systems without hard links: check, then rename.
  const bool bNoLinks = nErrno == EPERM || nErrno == ENOTSUP || nErrno == EOPNOTSUPP;
  if (nErrno == EEXIST || (bNoLinks && PathExistsUtf8(target))) return EEXIST;
  if (!bNoLinks) return nErrno;
  return rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
}
