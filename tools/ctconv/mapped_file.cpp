/*
 * Maps a whole file read-only, with one implementation for Windows and one for POSIX systems. Open
 * refuses what is not a regular file, records the size and maps the contents, which stay valid
 * until the destructor unmaps them. An empty file opens successfully with a null Data() and a
 * Size() of 0.
 */
#include "tools/ctconv/mapped_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/winapi.h"
#include "tools/ctconv/utf.h"
#include "tools/ctconv/windows_files.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

// Releases in reverse order of Open; a member still null marks a step Open did not reach, so a
// failed Open is cleaned up here too.
MAPPEDFILE::~MAPPEDFILE() {
  if (m_pData != nullptr) UnmapViewOfFile(m_pData);
  if (m_hMapping != nullptr) CloseHandle(m_hMapping);
  if (m_hFile != nullptr) CloseHandle(m_hFile);
}

CTCONVSTATUS MAPPEDFILE::Open(const std::string& path) {
  const std::u16string widePath = Utf16FromUtf8(path);
  HANDLE hFile = CreateFileW(reinterpret_cast<LPCWSTR>(widePath.c_str()), GENERIC_READ,
                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    // Taken before GetFileAttributesW, which can overwrite the last error.
    const int nErrno = ErrnoFromLastError();
    // CreateFileW opened this way fails on a directory, so the attributes are asked in order to
    // give the same reason as for other irregular files.
    const DWORD nAttributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(widePath.c_str()));
    if (nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return MakeStatus(CTCONV_OPENINPUT, "not a regular file");
    }
    return MakeStatus(CTCONV_OPENINPUT, std::strerror(nErrno));
  }
  m_hFile = hFile;
  if (GetFileType(hFile) != FILE_TYPE_DISK) return MakeStatus(CTCONV_OPENINPUT, "not a regular file");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return MakeStatus(CTCONV_OPENINPUT, "cannot size it");
  m_cbSize = static_cast<uint64_t>(size.QuadPart);
  // CreateFileMappingW refuses a file of no bytes, so an empty one ends here.
  if (m_cbSize == 0) return {};
  m_hMapping = CreateFileMappingW(hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (m_hMapping == nullptr) return MakeStatus(CTCONV_OPENINPUT, "cannot map it");
  m_pData = static_cast<const uint8_t*>(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0));
  if (m_pData == nullptr) return MakeStatus(CTCONV_OPENINPUT, "cannot map it");
  return {};
}

#else

MAPPEDFILE::~MAPPEDFILE() {
  if (m_pData != nullptr) munmap(const_cast<uint8_t*>(m_pData), m_cbSize);
}

CTCONVSTATUS MAPPEDFILE::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MakeStatus(CTCONV_OPENINPUT, std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int nErrno = errno;
    close(fd);
    return MakeStatus(CTCONV_OPENINPUT, std::strerror(nErrno));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return MakeStatus(CTCONV_OPENINPUT, "not a regular file");
  }
  m_cbSize = static_cast<uint64_t>(info.st_size);
  if (m_cbSize == 0) {
    close(fd);
    return {};
  }
  void* pMapped = mmap(nullptr, m_cbSize, PROT_READ, MAP_PRIVATE, fd, 0);
  const int nErrno = errno;
  // The mapping outlives the descriptor; errno was saved above because close may change it.
  close(fd);
  if (pMapped == MAP_FAILED) {
    m_cbSize = 0;
    return MakeStatus(CTCONV_OPENINPUT, std::strerror(nErrno));
  }
  m_pData = static_cast<const uint8_t*>(pMapped);
  return {};
}

#endif
