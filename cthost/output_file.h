// An export to a path: written to a temporary file beside its target and
// moved into place only when the whole export succeeded, so a failure leaves
// nothing behind and never touches an existing file.
#pragma once

#include <cstdio>
#include <string>

class OUTPUTFILE {
 public:
  OUTPUTFILE() = default;
  OUTPUTFILE(const OUTPUTFILE&) = delete;
  OUTPUTFILE& operator=(const OUTPUTFILE&) = delete;
  ~OUTPUTFILE();  // discards the temporary file unless committed

  // Creates the temporary file: CTHOST_OK, CTHOST_ERR_EXISTS at once when the
  // target exists and bReplace is false, or CTHOST_ERR_WRITE with the reason.
  int Create(const char* pszTarget, bool bReplace, std::string* pReason);

  // Appends the bytes; false on a failed write (the reason kept for Commit).
  bool Write(const void* pBytes, size_t cbBytes);

  // Flushes and closes the file, then moves it into place: CTHOST_OK,
  // CTHOST_ERR_EXISTS or CTHOST_ERR_WRITE with the reason.
  int Commit(std::string* pReason);
  void Discard();
  // The errno of the write that failed, 0 when none did.
  int WriteErrno() const { return m_nWriteErrno; }

 private:
  std::string m_target;
  std::string m_tempPath;
  FILE* m_pStream = nullptr;
  bool m_bReplace = false;
  int m_nWriteErrno = 0;
};
