// A file written beside its target under a temporary name and moved into
// place only when the whole of it was written, so a failure leaves nothing
// behind and never touches an existing file. The temporary file is
// remembered for the interrupt clean-up (temporary_files.h) while it exists.
#pragma once

#include <cstdio>
#include <string>

class STAGEDFILE {
 public:
  STAGEDFILE() = default;
  STAGEDFILE(const STAGEDFILE&) = delete;
  STAGEDFILE& operator=(const STAGEDFILE&) = delete;
  ~STAGEDFILE();  // discards the temporary file unless committed

  // Creates the temporary file, named tempPrefix plus a unique part
  // ("DIR/.NAME." when empty): 0, EEXIST at once when the target exists and
  // bReplace is false, ENOMEM when it cannot be remembered, else an errno value.
  int Create(const std::string& target, bool bReplace, const std::string& tempPrefix = {});

  // The temporary file, open for writing; null before Create.
  FILE* Stream() { return m_pStream; }
  // Appends the bytes; false on a failed write, whose errno Commit reports.
  bool Write(const void* pBytes, size_t cbBytes);
  // The errno of the write that failed, 0 when none did.
  int WriteErrno() const { return m_nWriteErrno; }

  // Flushes the file onto the disk, closes it and moves it into place: 0,
  // EEXIST when a target appeared meanwhile and bReplace is false, else an
  // errno value; on failure the temporary file is gone.
  int Commit();
  void Discard();

 private:
  void RemoveTemporary();  // with a TEMPFILELOCK held

  std::string m_target;
  std::string m_tempPath;
  FILE* m_pStream = nullptr;
  bool m_bReplace = false;
  int m_nWriteErrno = 0;
};
