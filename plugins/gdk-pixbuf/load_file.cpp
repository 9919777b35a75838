// gdk_pixbuf_new_from_file: the whole image from the opened file, read
// through the host library's stream source. A file stored by rows is read
// line after line, so memory holds the image alone; one stored by columns
// the host library reads into memory once.
#include <sys/stat.h>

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

int64_t SizeOfFile(void* pUser) {
  struct stat status {};
  if (fstat(fileno(static_cast<FILE*>(pUser)), &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  return static_cast<int64_t>(status.st_size);
}

}  // namespace

GdkPixbuf* LoadCtFile(FILE* pFile, GError** ppError) {
  CTHOST* pHost = CreateHost(ppError);
  if (pHost == nullptr) {
    return nullptr;
  }
  std::rewind(pFile);
  const CTHOST_STREAM stream{pFile, ReadFile, SeekFile, SizeOfFile};
  CTHOST_INFO info{};
  GdkPixbuf* pPixbuf = nullptr;
  if (CtHostOpenStream(pHost, &stream) == CTHOST_OK && CtHostGetInfo(pHost, &info) == CTHOST_OK) {
    pPixbuf = ImportCtPixbuf(pHost, info.nWidth, info.nHeight, ppError);
  } else {
    SetHostError(pHost, ppError);
  }
  CtHostDestroy(pHost);
  return pPixbuf;
}
