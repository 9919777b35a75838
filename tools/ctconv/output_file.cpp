/*
 * Writes an output under a hidden temporary name beside its target and gives it the target's name
 * once it is complete. Create opens the temporary, the caller fills the stream, and Commit
 * flushes, closes and moves it into place; Discard, which the destructor also runs, removes what
 * was not committed. The temporary's name stays registered with the interrupt code in between, so
 * that a signal can find it.
 */
#include "tools/ctconv/output_file.h"

#include "tools/ctconv/interrupts.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "tools/ctconv/windows_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
mode_t g_nFileMode = 0644;
#endif

// The temporary goes into this directory because rename and link work within one file system.
// "out/a.tif" gives "out", "a.tif" gives "." and "/a.tif" gives "/".
std::string DirectoryOf(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  if (nSlash == std::string::npos) return ".";
  if (nSlash == 0) return "/";
  return path.substr(0, nSlash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  return nSlash == std::string::npos ? path : path.substr(nSlash + 1);
}

bool PathExists(const std::string& path) {
#ifdef _WIN32
  return PathExistsUtf8(path);
#else
  // lstat looks at a symbolic link itself, so a link to nothing still counts as an existing
  // target.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
#endif
}

CTCONVSTATUS WriteFailure(int nErrno) { return MakeStatus(CTCONV_WRITE, std::strerror(nErrno)); }

}  // namespace

void RememberFileMode() {
#ifndef _WIN32
  // The mask can be read only by setting it, and it belongs to the whole process, so this should
  // run before other threads create files. A mask of 022 gives 0666 & ~022 = 0644.
  const mode_t nMask = umask(022);
  umask(nMask);
  g_nFileMode = 0666 & ~nMask;
#endif
}

OUTPUTFILE::~OUTPUTFILE() { Discard(); }

CTCONVSTATUS OUTPUTFILE::Create(const std::string& target, bool bReplace) {
  m_target = target;
  m_bReplace = bReplace;
  // Refuses early, before the work of converting; Commit checks again, as the target may appear
  // meanwhile.
  if (!bReplace && PathExists(target)) return MakeStatus(CTCONV_EXISTS);
#ifdef _WIN32
  std::string temp;
  m_pStream = CreateUniqueFileUtf8(DirectoryOf(target) + "/." + BaseNameOf(target) + ".", &temp);
  if (m_pStream == nullptr) return WriteFailure(errno);
  m_tempPath = temp;
  m_nInterruptSlot = RememberTemporaryFile(m_tempPath.c_str());
#else
  // The name is remembered before the file exists, so that a signal at any
  // moment finds it (removing a name not yet created does no harm); unique
  // across threads by the counter, across processes by the process id.
  static std::atomic<unsigned> s_nCounter{0};
  const std::string stem = DirectoryOf(target) + "/." + BaseNameOf(target) + ".";
  int fd = -1;
  for (int nTry = 0; nTry < 100 && fd < 0; ++nTry) {
    char szSuffix[32];
    std::snprintf(szSuffix, sizeof szSuffix, "%x-%x", static_cast<unsigned>(getpid()),
                  s_nCounter.fetch_add(1));
    m_tempPath = stem + szSuffix;
    m_nInterruptSlot = RememberTemporaryFile(m_tempPath.c_str());
    // O_EXCL makes a name already taken fail with EEXIST, which leads to another try with the next
    // counter value.
    fd = open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, g_nFileMode);
    if (fd < 0) {
      const int nErrno = errno;
      ForgetTemporaryFile(m_nInterruptSlot);
      m_nInterruptSlot = -1;
      m_tempPath.clear();
      if (nErrno != EEXIST) return WriteFailure(nErrno);
    }
  }
  if (fd < 0) return WriteFailure(EEXIST);
  m_pStream = fdopen(fd, "wb");
  if (m_pStream == nullptr) {
    const int nErrno = errno;
    close(fd);
    Discard();
    return WriteFailure(nErrno);
  }
#endif
  return {};
}

CTCONVSTATUS OUTPUTFILE::Commit() {
  if (m_pStream == nullptr) return MakeStatus(CTCONV_WRITE, "no output open");
  // ferror catches an earlier write that failed even if this flush succeeds.
  bool bWritten = std::fflush(m_pStream) == 0 && !std::ferror(m_pStream);
  int nErrno = errno;
#ifdef _WIN32
  if (bWritten && FlushFileToDisk(m_pStream) != 0) {
    bWritten = false;
    nErrno = errno;
  }
#else
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (bWritten && fsync(fileno(m_pStream)) != 0) {
    bWritten = false;
    nErrno = errno;
  }
#endif
  if (std::fclose(m_pStream) != 0 && bWritten) {
    bWritten = false;
    nErrno = errno;
  }
  // fclose ends the stream even when it fails, so the pointer is cleared before Discard could
  // close it again.
  m_pStream = nullptr;
  if (!bWritten) {
    Discard();
    return WriteFailure(nErrno);
  }
#ifdef _WIN32
  // One step, and without bReplace never onto a file that appeared while we converted.
  nErrno = MoveFileIntoPlaceUtf8(m_tempPath, m_target, m_bReplace);
  if (nErrno != 0) {
    Discard();
    return nErrno == EEXIST ? MakeStatus(CTCONV_EXISTS) : WriteFailure(nErrno);
  }
#else
  if (m_bReplace) {
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
      nErrno = errno;
      Discard();
      return WriteFailure(nErrno);
    }
  } else {
    // A link never replaces a file that appeared while we converted.
    if (link(m_tempPath.c_str(), m_target.c_str()) == 0) {
      // The file now has both names; dropping the temporary one leaves the target.
      unlink(m_tempPath.c_str());
    } else {
      nErrno = errno;
      // File systems without hard links: check, then rename.
      const bool bNoLinks = nErrno == EPERM || nErrno == ENOTSUP || nErrno == EOPNOTSUPP;
      if (nErrno == EEXIST || (bNoLinks && PathExists(m_target))) {
        Discard();
        return MakeStatus(CTCONV_EXISTS);
      }
      if (!bNoLinks || rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        nErrno = bNoLinks ? errno : nErrno;
        Discard();
        return WriteFailure(nErrno);
      }
    }
  }
#endif
  // Forgotten after the move, not before, so that no moment leaves a temporary file unregistered.
  ForgetTemporaryFile(m_nInterruptSlot);
  m_nInterruptSlot = -1;
  m_tempPath.clear();
  return {};
}

void OUTPUTFILE::Discard() {
  if (m_pStream != nullptr) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
  }
  if (!m_tempPath.empty()) {
#ifdef _WIN32
    RemoveFileUtf8(m_tempPath);
#else
    std::remove(m_tempPath.c_str());
#endif
    m_tempPath.clear();
  }
  ForgetTemporaryFile(m_nInterruptSlot);
  m_nInterruptSlot = -1;
}
