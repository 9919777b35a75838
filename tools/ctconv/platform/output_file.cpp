#include "tools/ctconv/platform/output_file.h"

#include "tools/ctconv/platform/interrupts.h"
#include "tools/ctconv/platform/named_file.h"
#include "tools/ctconv/command/paths.h"
#include "tools/ctconv/platform/standard_streams.h"
#include "tools/ctconv/platform/temporaries.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#ifdef _WIN32
#include "tools/ctconv/platform/windows_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
mode_t g_nFileMode = 0644;
#endif

bool PathExists(const std::string& path) {
#ifdef _WIN32
  return PathExistsUtf8(path);
#else
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
#endif
}

CTCONVSTATUS WriteFailure(int nErrno) { return MakeStatus(CTCONV_WRITE, std::strerror(nErrno)); }

// The targets of this run's outputs: two inputs never write one file, even
// where their names only meet at run time (the pages of a TIFF).
std::mutex g_claimsMutex;
std::set<std::string> g_claims;  // by PathKey, guarded by g_claimsMutex

bool ClaimTarget(const std::string& target) {
  std::lock_guard<std::mutex> lock(g_claimsMutex);
  return g_claims.insert(PathKey(target)).second;
}

void ReleaseTarget(const std::string& target) {
  std::lock_guard<std::mutex> lock(g_claimsMutex);
  g_claims.erase(PathKey(target));
}

}  // namespace

void RememberFileMode() {
#ifndef _WIN32
  const mode_t nMask = umask(022);
  umask(nMask);
  g_nFileMode = 0666 & ~nMask;
#endif
}

OUTPUTFILE::~OUTPUTFILE() { Discard(); }

CTCONVSTATUS OUTPUTFILE::Create(const std::string& target, bool bReplace) {
  m_target = target;
  m_bReplace = bReplace;
  if (target == "-") {
    m_bStandardOutput = true;
    m_pStream = OpenStandardOutput();
    return {};
  }
  if (!ClaimTarget(target)) return MakeStatus(CTCONV_SAMEOUTPUT);
  m_bClaimed = true;
  if (IsNamedDirectory(target)) return OutputIsDirectory(target);
  if (!bReplace && PathExists(target)) return MakeStatus(CTCONV_EXISTS);
  // Created and remembered under one lock: an interrupt comes before or after both.
  TEMPFILELOCK lock;
#ifdef _WIN32
  std::string temp;
  m_pStream = CreateUniqueFileUtf8(TemporaryPrefix(target), &temp);
  if (m_pStream == nullptr) return WriteFailure(errno);
#else
  std::string temp = TemporaryPrefix(target) + "XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return WriteFailure(errno);
  if (fchmod(fd, g_nFileMode) != 0 || (m_pStream = fdopen(fd, "wb")) == nullptr) {
    const int nErrno = errno;
    close(fd);
    unlink(temp.c_str());
    return WriteFailure(nErrno);
  }
  m_nLockFd = LockTemporary(fd);
#endif
  m_tempPath = temp;
  if (!RememberTemporaryFile(m_tempPath)) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
    RemoveTemporary();
    return MakeStatus(CTCONV_NOMEMORY);
  }
  return {};
}

CTCONVSTATUS OUTPUTFILE::Commit() {
  if (m_pStream == nullptr) return MakeStatus(CTCONV_WRITE, "no output open");
  if (m_bStandardOutput) {
    const bool bWritten = std::fflush(m_pStream) == 0 && !std::ferror(m_pStream);
    m_pStream = nullptr;
    return bWritten ? CTCONVSTATUS{} : WriteFailure(errno);
  }
  bool bWritten = std::fflush(m_pStream) == 0 && !std::ferror(m_pStream);
  int nErrno = errno;
#ifndef _WIN32
  // A file replaced keeps its permissions (and, where we may, its owner).
  struct stat target;
  if (bWritten && m_bReplace && stat(m_target.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    if (fchown(fileno(m_pStream), target.st_uid, target.st_gid) != 0) {
      // Another user's file: ours now, as a copy would be.
    }
    if (fchmod(fileno(m_pStream), target.st_mode & 07777) != 0) {
      bWritten = false;
      nErrno = errno;
    }
  }
#endif
#ifdef _WIN32
  if (bWritten && FlushFileToDisk(m_pStream) != 0) {
    bWritten = false;
    nErrno = errno;
  }
#else
  if (bWritten && fsync(fileno(m_pStream)) != 0) {
    bWritten = false;
    nErrno = errno;
  }
#endif
  if (std::fclose(m_pStream) != 0 && bWritten) {
    bWritten = false;
    nErrno = errno;
  }
  m_pStream = nullptr;
  // Moved into place and forgotten under one lock, or removed and forgotten.
  TEMPFILELOCK lock;
  if (!bWritten) {
    RemoveTemporary();
    return WriteFailure(nErrno);
  }
#ifdef _WIN32
  // One step, and without bReplace never onto a file that appeared while we converted.
  nErrno = MoveFileIntoPlaceUtf8(m_tempPath, m_target, m_bReplace);
  if (nErrno != 0) {
    RemoveTemporary();
    return nErrno == EEXIST ? MakeStatus(CTCONV_EXISTS) : WriteFailure(nErrno);
  }
#else
  if (m_bReplace) {
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
      nErrno = errno;
      RemoveTemporary();
      return WriteFailure(nErrno);
    }
  } else {
    // A link never replaces a file that appeared while we converted.
    if (link(m_tempPath.c_str(), m_target.c_str()) == 0) {
      unlink(m_tempPath.c_str());
    } else {
      nErrno = errno;
      // File systems without hard links: check, then rename.
      const bool bNoLinks = nErrno == EPERM || nErrno == ENOTSUP || nErrno == EOPNOTSUPP;
      if (nErrno == EEXIST || (bNoLinks && PathExists(m_target))) {
        RemoveTemporary();
        return MakeStatus(CTCONV_EXISTS);
      }
      if (!bNoLinks || rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        nErrno = bNoLinks ? errno : nErrno;
        RemoveTemporary();
        return WriteFailure(nErrno);
      }
    }
  }
#endif
  ForgetTemporaryFile(m_tempPath);
  m_tempPath.clear();
  ReleaseLock();
  m_bClaimed = false;  // kept for the run: the file is there now
  return {};
}

void OUTPUTFILE::Discard() {
  if (m_bStandardOutput) {
    if (m_pStream != nullptr) std::fflush(m_pStream);
    m_pStream = nullptr;
    return;
  }
  if (m_bClaimed) {
    ReleaseTarget(m_target);
    m_bClaimed = false;
  }
  if (m_pStream != nullptr) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
  }
  if (m_tempPath.empty()) return;
  TEMPFILELOCK lock;
  RemoveTemporary();
}

void OUTPUTFILE::RemoveTemporary() {
  if (m_tempPath.empty()) return;
#ifdef _WIN32
  RemoveFileUtf8(m_tempPath);
#else
  unlink(m_tempPath.c_str());
#endif
  ForgetTemporaryFile(m_tempPath);
  m_tempPath.clear();
  ReleaseLock();
}

void OUTPUTFILE::ReleaseLock() {
#ifndef _WIN32
  if (m_nLockFd >= 0) close(m_nLockFd);
#endif
  m_nLockFd = -1;
}
