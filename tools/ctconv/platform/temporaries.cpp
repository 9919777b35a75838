/*
 * Names, locks and cleans up temporary files. TemporaryPrefix builds the name that IsTemporaryName
 * later recognises, and RemoveLeftTemporaries walks a folder tree for such names. Off Windows the
 * two sides meet in flock: a writer keeps the descriptor from LockTemporary open, and the removal
 * deletes only what it can lock itself.
 */
#include "tools/ctconv/platform/temporaries.h"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

constexpr char kMarker[] = ".ctconv-";
// The longest base name a file system takes (NAME_MAX; Windows counts UTF-16
// units, never more than the UTF-8 bytes), less the dot, the marker and the
// longest unique part (Windows' "pid-counter" in hex).
constexpr size_t kMostNameBytes = 255 - 1 - (sizeof kMarker - 1) - 17;

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Removed unless a running ctconv holds it.
bool RemoveUnheld(const std::string& path) {
#ifdef _WIN32
  std::error_code error;  // fails while the writer has it open: it shares no deletion
  return std::filesystem::remove(PathOf(path), error);
#else
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting should the name
  // be a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Fails at once while a writer holds its lock; when it succeeds, the lock is kept until after
  // the unlink.
  const bool bFree = flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool bRemoved = bFree && unlink(path.c_str()) == 0;
  close(fd);
  return bRemoved;
#endif
}

}  // namespace

std::string TemporaryPrefix(const std::string& target) {
  const size_t nSlash = target.find_last_of("/\\");
  // "a.png" gives "./.a.png.ctconv-", and "/a.png" gives "/.a.png.ctconv-" without a doubled
  // slash.
  const std::string folder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : target.substr(0, nSlash);
  std::string name = nSlash == std::string::npos ? target : target.substr(nSlash + 1);
  if (name.size() > kMostNameBytes) {
    // The limit is 255 - 1 - 8 - 17 = 229 bytes; a three-byte character starting at byte 228 is
    // dropped whole, leaving 228.
    size_t cb = kMostNameBytes;
    while (cb > 0 && (static_cast<unsigned char>(name[cb]) & 0xC0) == 0x80) --cb;  // not inside a character
    name.resize(cb);
  }
  return (folder == "/" ? "" : folder) + "/." + name + kMarker;
}

bool IsTemporaryName(const std::string& baseName) {
  if (baseName.size() < 2 || baseName[0] != '.') return false;
  // The last marker counts, since the target's own name may contain one.
  const size_t nMarker = baseName.rfind(kMarker);
  if (nMarker == std::string::npos || nMarker == 0) return false;
  const std::string unique = baseName.substr(nMarker + sizeof kMarker - 1);
  // Keeps a user's file such as ".notes.ctconv-old" from being taken for a temporary.
  if (unique.size() < 6) return false;
  for (char c : unique) {
    const bool bAlnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!bAlnum && c != '-') return false;
  }
  return true;
}

bool RemoveLeftTemporaries(const std::string& folder, std::vector<std::string>* pRemoved, std::string* pError) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(PathOf(folder), error);
  if (error) {
    *pError = error.message();
    return false;
  }
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      *pError = error.message();
      return false;
    }
    // is_regular_file follows links, so links need their own test.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string path = Utf8Of(it->path());
    if (IsTemporaryName(Utf8Of(it->path().filename())) && RemoveUnheld(path)) pRemoved->push_back(path);
  }
  return true;
}

int LockTemporary(int fd) {
#ifdef _WIN32
  (void)fd;
  return -1;
#else
  // An flock belongs to the open file, which duplicates share, so it outlasts the closing of fd.
  const int nHolder = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (nHolder < 0) return -1;
  if (flock(nHolder, LOCK_EX | LOCK_NB) != 0) {
    close(nHolder);
    return -1;
  }
  return nHolder;
#endif
}
