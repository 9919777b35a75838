// gdk_pixbuf_new_from_file: the whole image from the opened file. A regular
// file is mapped and read as memory, so a file stored by columns (one sample
// from every stored line for each row) costs no system call per sample;
// anything else is read through the FILE as a stream.
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

int64_t ReadFile(void* pUser, void* pBuffer, int64_t cbWanted) {
  FILE* pFile = static_cast<FILE*>(pUser);
  const size_t cbRead = std::fread(pBuffer, 1, static_cast<size_t>(cbWanted), pFile);
  if (cbRead == 0 && std::ferror(pFile)) {
    return -1;
  }
  return static_cast<int64_t>(cbRead);
}

int SeekFile(void* pUser, int64_t nOffset) {
  return fseeko(static_cast<FILE*>(pUser), static_cast<off_t>(nOffset), SEEK_SET) == 0 ? 1 : 0;
}

// The file's bytes mapped for reading, unmapped when it goes.
struct FILEMAP {
  void* pBytes = MAP_FAILED;
  size_t cbBytes = 0;
  ~FILEMAP() {
    if (pBytes != MAP_FAILED) {
      munmap(pBytes, cbBytes);
    }
  }
};

// True when the file was mapped (or is empty, cbBytes 0); false to read it as a stream.
bool MapFile(FILE* pFile, FILEMAP* pMap) {
  struct stat status {};
  if (fstat(fileno(pFile), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    return false;
  }
  if (status.st_size == 0) {
    return true;
  }
  if (static_cast<uintmax_t>(status.st_size) > SIZE_MAX) {
    return false;
  }
  pMap->cbBytes = static_cast<size_t>(status.st_size);
  pMap->pBytes = mmap(nullptr, pMap->cbBytes, PROT_READ, MAP_PRIVATE, fileno(pFile), 0);
  return pMap->pBytes != MAP_FAILED;
}

GdkPixbuf* ImportWhole(CTHOST* pHost, const FILEMAP& map, GError** ppError) {
  CTHOST_INFO info{};
  if (CtHostGetInfo(pHost, &info) != CTHOST_OK) {
    SetHostError(pHost, ppError);
    return nullptr;
  }
  if (map.pBytes != MAP_FAILED) {
    // Stored rows are read once in order; stored columns all again for every row.
    const bool bByColumns = (info.nScanDirection & 4) != 0;
    madvise(map.pBytes, map.cbBytes, bByColumns ? MADV_WILLNEED : MADV_SEQUENTIAL);
  }
  return ImportCtPixbuf(pHost, info.nWidth, info.nHeight, ppError);
}

}  // namespace

GdkPixbuf* LoadCtFile(FILE* pFile, GError** ppError) {
  CTHOST* pHost = CreateHost(ppError);
  if (pHost == nullptr) {
    return nullptr;
  }
  FILEMAP map;
  int nResult = CTHOST_OK;
  if (MapFile(pFile, &map)) {
    static const char kEmpty[1] = {0};
    const void* pBytes = map.pBytes != MAP_FAILED ? map.pBytes : kEmpty;
    nResult = CtHostOpenMemory(pHost, pBytes, map.cbBytes);
  } else {
    std::rewind(pFile);
    CTHOST_STREAM stream{};
    stream.pUser = pFile;
    stream.pfnRead = ReadFile;
    stream.pfnSeek = SeekFile;
    nResult = CtHostOpenStream(pHost, &stream);
  }
  GdkPixbuf* pPixbuf = nullptr;
  if (nResult == CTHOST_OK) {
    pPixbuf = ImportWhole(pHost, map, ppError);
  } else {
    SetHostError(pHost, ppError);
  }
  CtHostDestroy(pHost);  // closes the file before the mapping goes
  return pPixbuf;
}
