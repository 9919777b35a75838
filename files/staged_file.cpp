/*
 * Create opens a uniquely named temporary file, Write appends to it, and Commit flushes, closes
 * and moves it onto the target; Discard, also run by the destructor, drops whatever was not
 * committed. A non-empty m_tempPath means that a temporary file exists and is on the clean-up
 * list, so the path is cleared whenever the file is moved or removed. The first two stages end in
 * a null stream on failure, which makes later calls fail early.
 */
#include "files/staged_file.h"

#include <cerrno>

#include "files/native_files.h"
#include "files/temporary_files.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  // Either slash separates: "out/a.ct" gives "out", "/a.ct" gives "/", and a bare "a.ct" gives
  // ".".
  const size_t nSlash = path.find_last_of("/\\");
  if (nSlash == std::string::npos) return ".";
  if (nSlash == 0) return path.substr(0, 1);
  return path.substr(0, nSlash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  return nSlash == std::string::npos ? path : path.substr(nSlash + 1);
}

}  // namespace

STAGEDFILE::~STAGEDFILE() { Discard(); }

int STAGEDFILE::Create(const std::string& target, bool bReplace, const std::string& tempPrefix) {
  // Drops an earlier unfinished file before its path is overwritten. It comes before the lock
  // below because Discard takes that lock itself.
  Discard();
  m_target = target;
  m_bReplace = bReplace;
  m_nWriteErrno = 0;
  // Spares the work when the target is already there; the move in Commit makes the binding check.
  if (!bReplace && PathExistsUtf8(target)) return EEXIST;
  // Created and remembered under one lock: an interrupt comes before or after both.
  TEMPFILELOCK lock;
  std::string temp;
  const std::string prefix = tempPrefix.empty() ? DirectoryOf(target) + "/." + BaseNameOf(target) + "." : tempPrefix;
  m_pStream = CreateUniqueFileUtf8(prefix, &temp);
  if (m_pStream == nullptr) return errno != 0 ? errno : EIO;
  m_tempPath = temp;
  if (!RememberTemporaryFile(m_tempPath)) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
    RemoveFileUtf8(m_tempPath);
    m_tempPath.clear();
    return ENOMEM;
  }
  return 0;
}

bool STAGEDFILE::Write(const void* pBytes, size_t cbBytes) {
  if (m_pStream == nullptr) return false;
  errno = 0;
  if (std::fwrite(pBytes, 1, cbBytes, m_pStream) != cbBytes) {
    // Kept for Commit, which then refuses the file even if later writes succeed.
    m_nWriteErrno = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

int STAGEDFILE::Commit() {
  if (m_pStream == nullptr) return EBADF;
  errno = 0;
  bool bWritten = m_nWriteErrno == 0 && std::fflush(m_pStream) == 0 && !std::ferror(m_pStream);
  // Counts only when bWritten is false; otherwise the result of the move replaces it.
  int nErrno = m_nWriteErrno != 0 ? m_nWriteErrno : (errno != 0 ? errno : EIO);
  if (bWritten) {
    const int nDiskErrno = FlushFileToDisk(m_pStream);
    if (nDiskErrno != 0) {
      bWritten = false;
      nErrno = nDiskErrno;
    }
  }
  // The fclose stands first in the condition so that the stream is closed even after a failed
  // write, and an earlier error is not overwritten.
  if (std::fclose(m_pStream) != 0 && bWritten) {
    bWritten = false;
    nErrno = errno;
  }
  m_pStream = nullptr;
  // Moved into place and forgotten under one lock, or removed and forgotten.
  TEMPFILELOCK lock;
  if (bWritten) nErrno = MoveFileIntoPlaceUtf8(m_tempPath, m_target, m_bReplace);
  if (!bWritten || nErrno != 0) {
    // Not Discard, which would take the lock a second time: a clean-up begun in between would
    // block that while itself waiting for this holder.
    RemoveTemporary();
    return nErrno;
  }
  ForgetTemporaryFile(m_tempPath);
  m_tempPath.clear();
  return 0;
}

void STAGEDFILE::Discard() {
  if (m_pStream != nullptr) {
    std::fclose(m_pStream);
    m_pStream = nullptr;
  }
  if (m_tempPath.empty()) return;
  TEMPFILELOCK lock;
  RemoveTemporary();
}

void STAGEDFILE::RemoveTemporary() {
  if (m_tempPath.empty()) return;
  RemoveFileUtf8(m_tempPath);
  ForgetTemporaryFile(m_tempPath);
  m_tempPath.clear();
}
