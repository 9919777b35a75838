#include "tools/ctconv/platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "tools/ctconv/command/paths.h"
#include "tools/ctconv/platform/named_file.h"
#include "tools/ctconv/platform/standard_streams.h"
#include "tools/ctconv/platform/temporaries.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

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

// A file replaced keeps its permissions (and, where we may, its owner): 0 or
// an errno value.
int KeepTargetMode(const std::string& target, FILE* pStream) {
#ifndef _WIN32
  struct stat info;
  if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (fchown(fileno(pStream), info.st_uid, info.st_gid) != 0) {
    // Another user's file: ours now, as a copy would be.
  }
  if (fchmod(fileno(pStream), info.st_mode & 07777) != 0) return errno;
#else
  (void)target;
  (void)pStream;
#endif
  return 0;
}

}  // namespace

OUTPUTFILE::~OUTPUTFILE() { Discard(); }

CTCONVSTATUS OUTPUTFILE::Create(const std::string& target, bool bReplace) {
  m_target = target;
  m_bReplace = bReplace;
  if (target == "-") {
    m_bStandardOutput = true;
    m_pStandardOutput = OpenStandardOutput();
    return {};
  }
  if (!ClaimTarget(target)) return MakeStatus(CTCONV_SAMEOUTPUT);
  m_bClaimed = true;
  if (IsNamedDirectory(target)) return OutputIsDirectory(target);
  const int nErrno = m_staged.Create(target, bReplace, TemporaryPrefix(target));
  if (nErrno == EEXIST) return MakeStatus(CTCONV_EXISTS);
  if (nErrno == ENOMEM) return MakeStatus(CTCONV_NOMEMORY);
  if (nErrno != 0) return WriteFailure(nErrno);
  m_nLockFd = LockTemporary(fileno(m_staged.Stream()));
  return {};
}

CTCONVSTATUS OUTPUTFILE::Commit() {
  if (m_bStandardOutput) {
    if (m_pStandardOutput == nullptr) return MakeStatus(CTCONV_WRITE, "no output open");
    const bool bWritten = std::fflush(m_pStandardOutput) == 0 && !std::ferror(m_pStandardOutput);
    m_pStandardOutput = nullptr;
    return bWritten ? CTCONVSTATUS{} : WriteFailure(errno);
  }
  if (m_staged.Stream() == nullptr) return MakeStatus(CTCONV_WRITE, "no output open");
  int nErrno = m_bReplace ? KeepTargetMode(m_target, m_staged.Stream()) : 0;
  if (nErrno != 0) {
    m_staged.Discard();
  } else {
    nErrno = m_staged.Commit();
  }
  ReleaseLock();
  if (nErrno == EEXIST) return MakeStatus(CTCONV_EXISTS);
  if (nErrno != 0) return WriteFailure(nErrno);
  m_bClaimed = false;  // kept for the run: the file is there now
  return {};
}

void OUTPUTFILE::Discard() {
  if (m_bStandardOutput) {
    if (m_pStandardOutput != nullptr) std::fflush(m_pStandardOutput);
    m_pStandardOutput = nullptr;
    return;
  }
  if (m_bClaimed) {
    ReleaseTarget(m_target);
    m_bClaimed = false;
  }
  m_staged.Discard();
  ReleaseLock();
}

void OUTPUTFILE::ReleaseLock() {
#ifndef _WIN32
  if (m_nLockFd >= 0) close(m_nLockFd);
#endif
  m_nLockFd = -1;
}
