// A file named by its path. Lines stored by rows are read where they lie,
// straight into the filter's buffer, so nothing of the file is held. A file
// stored by columns, which the filter reads one sample at a time across every
// stored line, is read through the host's window of its stored lines
// (column_window.h); one with too many lines for a window is held whole:
// Windows maps it (a mapped file cannot be cut short there), elsewhere it is
// read into memory of its own, since a mapping of a file that another program
// cuts short faults (SIGBUS) in whichever program reads past the cut.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "cthost/source.h"

#ifdef _WIN32
#include "files/utf.h"
#include "files/native_files.h"
#include "platform/winapi.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// Owns the file handle, the mapping and the view. Open may fail with the handle already held; the
// destructor then releases it.
class PATHSOURCE final : public CTSOURCE {
 public:
  ~PATHSOURCE() override {
    // Released in the reverse of the order they were made: view, mapping object, file.
    if (m_pMapped != nullptr) UnmapViewOfFile(m_pMapped);
    if (m_hMapping != nullptr) CloseHandle(m_hMapping);
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  }

  int Open(const char* pszPath, std::string* pReason) {
    const std::u16string widePath = Utf16FromUtf8(pszPath);
    // Only reading is shared, so while this handle is open nobody else can open the file for
    // writing.
    m_hFile = CreateFileW(reinterpret_cast<LPCWSTR>(widePath.c_str()), GENERIC_READ,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
      // The error is read before GetFileAttributesW, which may replace it. That second call exists
      // because opening a directory this way fails with an error that does not say it is a
      // directory.
      const int nErrno = ErrnoFromWindowsError(GetLastError());
      const DWORD nAttributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(widePath.c_str()));
      const bool bDirectory =
          nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      *pReason = bDirectory ? "it is not a regular file" : std::strerror(nErrno);
      return CTHOST_ERR_OPEN;
    }
    // A pipe or a console can be opened by name too, but has no fixed size and cannot be read by
    // offset.
    if (GetFileType(m_hFile) != FILE_TYPE_DISK) {
      *pReason = "it is not a regular file";
      return CTHOST_ERR_OPEN;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size)) {
      *pReason = "its size cannot be found";
      return CTHOST_ERR_OPEN;
    }
    m_cbFile = size.QuadPart;
    return CTHOST_OK;
  }

  int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) override {
    if (nOffset < 0 || cbWanted < 0) return -1;
    // Once the file is mapped, reads are copied from the view and need no system call.
    if (m_pMapped != nullptr) return CopyHeldBytes(m_pMapped, m_cbFile, nOffset, pBuffer, cbWanted);
    uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
    int64_t cbRead = 0;
    while (cbRead < cbWanted) {
      OVERLAPPED overlapped{};
      // The offset travels with each request in two 32-bit halves, so reads do not depend on the
      // file pointer. At 5 GiB, 0x140000000, the low half is 0x40000000 and the high half 1.
      const uint64_t nAt = static_cast<uint64_t>(nOffset + cbRead);
      overlapped.Offset = static_cast<DWORD>(nAt);
      overlapped.OffsetHigh = static_cast<DWORD>(nAt >> 32);
      const int64_t cbLeft = cbWanted - cbRead;
      // ReadFile takes a 32-bit count, so a larger request is split into pieces of at most 1 GiB.
      const DWORD cbAsk = cbLeft > (1 << 30) ? (1u << 30) : static_cast<DWORD>(cbLeft);
      DWORD cbGot = 0;
      if (!ReadFile(m_hFile, pOut + cbRead, cbAsk, &cbGot, &overlapped)) {
        // With an offset given, reading at the end of the file is reported as this error. It means
        // a short count here, not a failure.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (cbGot == 0) break;
      cbRead += cbGot;
    }
    return cbRead;
  }

  int64_t Size() override { return m_cbFile; }

  const uint8_t* HeldBytes(int64_t* pcbBytes) override {
    *pcbBytes = m_pMapped != nullptr ? m_cbFile : 0;
    return m_pMapped;
  }

  bool ServeSampleReads(const uint8_t*, int64_t) override {
    // An empty file cannot be mapped and has no samples to serve, so it counts as success;
    // HeldBytes then still gives null and 0.
    if (m_pMapped != nullptr || m_cbFile == 0) return true;
    // Zero for both size halves maps the file at its present length.
    m_hMapping = CreateFileMappingW(m_hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m_hMapping == nullptr) return false;
    m_pMapped = static_cast<const uint8_t*>(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0));
    return m_pMapped != nullptr;
  }

 private:
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  HANDLE m_hMapping = nullptr;
  const uint8_t* m_pMapped = nullptr;
  int64_t m_cbFile = 0;
};

#else

class PATHSOURCE final : public CTSOURCE {
 public:
  ~PATHSOURCE() override {
    if (m_pHeld != nullptr) munmap(m_pHeld, m_cbHeld);
    if (m_fd >= 0) close(m_fd);
  }

  int Open(const char* pszPath, std::string* pReason) {
    // Without waiting for a FIFO's writer: what is no regular file is refused below.
    m_fd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
      *pReason = std::strerror(errno);
      return CTHOST_ERR_OPEN;
    }
    struct stat info;
    if (fstat(m_fd, &info) != 0) {
      *pReason = std::strerror(errno);
      return CTHOST_ERR_OPEN;
    }
    if (!S_ISREG(info.st_mode)) {
      *pReason = "it is not a regular file";
      return CTHOST_ERR_OPEN;
    }
    m_cbFile = static_cast<int64_t>(info.st_size);
    const int nFlags = fcntl(m_fd, F_GETFL);
    if (nFlags == -1 || fcntl(m_fd, F_SETFL, nFlags & ~O_NONBLOCK) == -1) {
      *pReason = std::strerror(errno);
      return CTHOST_ERR_OPEN;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // stored lines are read in order
#endif
    return CTHOST_OK;
  }

  int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) override {
    if (nOffset < 0 || cbWanted < 0) return -1;
    if (m_pHeld != nullptr) return CopyHeldBytes(m_pHeld, m_cbFile, nOffset, pBuffer, cbWanted);
    return ReadFile(nOffset, pBuffer, cbWanted);
  }

  int64_t Size() override { return m_cbFile; }

  const uint8_t* HeldBytes(int64_t* pcbBytes) override {
    *pcbBytes = m_pHeld != nullptr ? m_cbFile : 0;
    return m_pHeld;
  }

  bool ReadsInPlace() const override { return true; }

  // The whole file in pages of its own, for a file whose stored lines are
  // too many for a window; a file cut short meanwhile is as long as what
  // was read, which the open's length check then finds.
  bool ServeSampleReads(const uint8_t*, int64_t) override {
    if (m_pHeld != nullptr || m_cbFile == 0) return true;
    if (static_cast<uint64_t>(m_cbFile) > SIZE_MAX) return false;
    const size_t cbHeld = static_cast<size_t>(m_cbFile);
    void* pHeld = mmap(nullptr, cbHeld, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pHeld == MAP_FAILED) return false;
    const int64_t cbRead = ReadFile(0, pHeld, m_cbFile);
    if (cbRead < 0) {
      munmap(pHeld, cbHeld);
      return false;
    }
    m_pHeld = static_cast<uint8_t*>(pHeld);
    m_cbHeld = cbHeld;
    m_cbFile = cbRead;
    return true;
  }

 private:
  int64_t ReadFile(int64_t nOffset, void* pBuffer, int64_t cbWanted) {
    uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
    int64_t cbRead = 0;
    while (cbRead < cbWanted) {
      const ssize_t cb = pread(m_fd, pOut + cbRead, static_cast<size_t>(cbWanted - cbRead),
                               static_cast<off_t>(nOffset + cbRead));
      if (cb < 0 && errno == EINTR) continue;
      if (cb < 0) return -1;
      if (cb == 0) break;
      cbRead += cb;
    }
    return cbRead;
  }

  int m_fd = -1;
  uint8_t* m_pHeld = nullptr;  // a file stored by columns, read whole
  size_t m_cbHeld = 0;
  int64_t m_cbFile = 0;
};

#endif

}  // namespace

CTSOURCE* CreatePathSource(const char* pszPath, int* pnError, std::string* pReason) {
  PATHSOURCE* pSource = new (std::nothrow) PATHSOURCE;
  if (pSource == nullptr) {
    *pnError = CTHOST_ERR_NOMEM_HOST;
    return nullptr;
  }
  *pnError = pSource->Open(pszPath, pReason);
  if (*pnError != CTHOST_OK) {
    // Deleting the source also closes the file if Open failed after opening it, for example on a
    // directory.
    delete pSource;
    return nullptr;
  }
  return pSource;
}
