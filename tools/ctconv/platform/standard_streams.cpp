/*
 * Gives the caller standard input as a seekable stream of known length. A regular file still at
 * its first byte is duplicated and read in place; anything else, such as a pipe or a file already
 * partly read, is copied in 64 KiB chunks to a scratch file, which is then rewound. On failure
 * *ppStream stays null and the scratch file is closed, which also removes it.
 */
#include "tools/ctconv/platform/standard_streams.h"

#include "tools/ctconv/image/budget.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include "tools/ctconv/platform/windows_files.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

CTCONVSTATUS InputFailure(int nErrno) { return MakeStatus(CTCONV_OPENINPUT, std::strerror(nErrno)); }

#ifdef _WIN32
FILE* CreateScratchFile() { return CreateScratchFileUtf8(); }
#else
// Removed at once: it goes with the process, however that ends.
FILE* CreateScratchFile() {
  const char* pszFolder = std::getenv("TMPDIR");
  std::string path = std::string(pszFolder != nullptr && pszFolder[0] != 0 ? pszFolder : "/tmp") +
                     "/ctconv-stdin-XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  unlink(path.c_str());
  FILE* pStream = fdopen(fd, "w+b");
  // The stream owns the descriptor only once fdopen succeeds, so a failure has to close it here.
  if (pStream == nullptr) close(fd);
  return pStream;
}
#endif

// A regular file read from its first byte.
bool IsWholeRegularFile(FILE* pStream, uint64_t* pcbSize) {
#ifdef _WIN32
  struct _stat64 info;
  if (_fstat64(_fileno(pStream), &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) return false;
  if (_telli64(_fileno(pStream)) != 0) return false;
#else
  struct stat info;
  if (fstat(fileno(pStream), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (lseek(fileno(pStream), 0, SEEK_CUR) != 0) return false;
#endif
  *pcbSize = static_cast<uint64_t>(info.st_size);
  return true;
}

}  // namespace

CTCONVSTATUS OpenStandardInput(uint64_t cbMostHeld, FILE** ppStream, uint64_t* pcbSize) {
  *ppStream = nullptr;
  *pcbSize = 0;
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  // A refusal leaves *pcbSize at 0, so the copying loop below counts from zero.
  if (IsWholeRegularFile(stdin, pcbSize)) {
#ifdef _WIN32
    const int fd = _dup(_fileno(stdin));
    *ppStream = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
#else
    // A duplicate lets the caller close its stream while stdin itself stays open.
    const int fd = fcntl(fileno(stdin), F_DUPFD_CLOEXEC, 0);
    *ppStream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
#endif
    return *ppStream != nullptr ? CTCONVSTATUS{} : InputFailure(errno);
  }
  FILE* pScratch = CreateScratchFile();
  if (pScratch == nullptr) {
    return MakeStatus(CTCONV_OPENINPUT, std::string("no temporary file to hold it: ") + std::strerror(errno));
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const size_t cbRead = std::fread(buffer.data(), 1, buffer.size(), stdin);
    if (cbRead > 0 && std::fwrite(buffer.data(), 1, cbRead, pScratch) != cbRead) {
      // Saved first, because fclose may change errno.
      const int nErrno = errno;
      std::fclose(pScratch);
      return MakeStatus(CTCONV_OPENINPUT, std::string("no room to hold it: ") + std::strerror(nErrno));
    }
    *pcbSize += cbRead;
    // Checked after each chunk: exactly cbMostHeld passes, and with a limit of 100000 the second
    // full chunk (131072 in all) is refused without waiting for the input's end.
    if (*pcbSize > cbMostHeld) {
      std::fclose(pScratch);
      return MakeStatus(CTCONV_TOOLARGE, "standard input brings more than the " + DescribeBytes(cbMostHeld) +
                                             " --max-memory lets ctconv hold; give it as a file");
    }
    // fread comes back short only at the end or on an error; ferror below tells which.
    if (cbRead < buffer.size()) break;
  }
  // The flush makes a full disk show up here and not as missing bytes in a reader.
  if (std::ferror(stdin) != 0 || std::fflush(pScratch) != 0) {
    const int nErrno = errno;
    std::fclose(pScratch);
    return InputFailure(nErrno);
  }
  std::rewind(pScratch);
  *ppStream = pScratch;
  return {};
}

FILE* OpenStandardOutput() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return stdout;
}

std::string ShownInputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string ShownOutputName(const std::string& path) { return path == "-" ? "standard output" : path; }
