/*
 * Opens an input, a named file or standard input, and finds its size and format before a reader
 * starts. Open refuses what is not a regular file, reads the first bytes for FormatFromContent and
 * rewinds, so that the reader begins at byte 0. After a failure the stream may still be held; the
 * destructor closes it.
 */
#include "tools/ctconv/platform/input_file.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cthost/cthost.h"
#include "files/native_files.h"
#include "tools/ctconv/platform/standard_streams.h"

#ifdef _WIN32
#include "files/utf.h"
#include "platform/winapi.h"
#endif

namespace {

#ifdef _WIN32
typedef struct _stat64 FILESTAT;
int StatStream(FILE* pStream, FILESTAT* pInfo) { return _fstat64(_fileno(pStream), pInfo); }
FILE* OpenForReading(const std::string& path) { return OpenFileUtf8(path, "rb"); }
// Windows refuses to open a directory as a file; say so as elsewhere.
bool IsDirectory(const std::string& path) {
  const std::u16string widePath = Utf16FromUtf8(path);
  const DWORD nAttributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(widePath.c_str()));
  return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
#else
typedef struct stat FILESTAT;
int StatStream(FILE* pStream, FILESTAT* pInfo) { return fstat(fileno(pStream), pInfo); }
// Without waiting: a FIFO without a writer would hold the open; the caller
// refuses what is not a regular file, and reads the rest as usual.
FILE* OpenForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // O_NONBLOCK was for the open alone; it is cleared here so that later reads wait for their data.
  const int nFlags = fcntl(fd, F_GETFL);
  FILE* pStream = nFlags == -1 || fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) == -1 ? nullptr : fdopen(fd, "rb");
  if (pStream == nullptr) {
    // close may change errno, from which Open makes its message.
    const int nErrno = errno;
    close(fd);
    errno = nErrno;
  }
  return pStream;
}
// Here a directory opens for reading without an error, and the file type check in Open refuses it.
bool IsDirectory(const std::string&) { return false; }
#endif

}  // namespace

INPUTFILE::~INPUTFILE() {
  if (m_pStream != nullptr) std::fclose(m_pStream);
}

CTCONVSTATUS INPUTFILE::Open(const std::string& path, uint64_t cbMostHeld) {
  m_path = path;
  if (path == "-") {
    const CTCONVSTATUS status = OpenStandardInput(cbMostHeld, &m_pStream, &m_cbSize);
    if (!status.Ok()) return status;
  } else {
    m_pStream = OpenForReading(path);
    if (m_pStream == nullptr) {
      const int nErrno = errno;
      if (IsDirectory(path)) return MakeStatus(CTCONV_OPENINPUT, "not a regular file");
      return MakeStatus(CTCONV_OPENINPUT, std::strerror(nErrno));
    }
    FILESTAT info;
    if (StatStream(m_pStream, &info) != 0) return MakeStatus(CTCONV_OPENINPUT, std::strerror(errno));
    // Checks the stream already open, not the path, which could name another file by now.
    if ((info.st_mode & S_IFMT) != S_IFREG) return MakeStatus(CTCONV_OPENINPUT, "not a regular file");
    m_cbSize = static_cast<uint64_t>(info.st_size);
  }
  // Enough for every mark FormatFromContent looks for, the CT one the furthest in.
  uint8_t head[128];
  // The - 1 leaves out the string's terminating zero; a mark further in needs a larger buffer.
  static_assert(sizeof head >= CTHOST_MARK_OFFSET + sizeof CTHOST_MARK - 1);
  const size_t cbHead = std::fread(head, 1, sizeof head, m_pStream);
  // A short count alone is no error, as a file may be under 128 bytes.
  if (std::ferror(m_pStream) != 0) return MakeStatus(CTCONV_OPENINPUT, std::strerror(errno));
  m_format = FormatFromContent(head, cbHead);
  // Also clears the end-of-file state that a file shorter than the buffer has set.
  std::rewind(m_pStream);
  return {};
}
