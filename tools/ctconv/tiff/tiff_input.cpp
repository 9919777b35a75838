#include "tools/ctconv/tiff/tiff_input.h"

#include <cstring>

#ifdef _WIN32
#include <io.h>

#include "platform/winapi.h"
#define fseeko _fseeki64
#else
#include <sys/mman.h>
#endif

namespace {

constexpr const char* kInputName = "input";

TIFFCURSOR* CursorOf(thandle_t hClient) { return static_cast<TIFFCURSOR*>(hClient); }

tmsize_t ReadInput(thandle_t hClient, void* pBuffer, tmsize_t cbWanted) {
  TIFFCURSOR* pCursor = CursorOf(hClient);
  if (cbWanted <= 0) return 0;
  std::unique_lock<std::mutex> lock;
  if (pCursor->pLock != nullptr) lock = std::unique_lock<std::mutex>(*pCursor->pLock);
  if (pCursor->nPosition > static_cast<uint64_t>(INT64_MAX) ||
      fseeko(pCursor->pStream, static_cast<int64_t>(pCursor->nPosition), SEEK_SET) != 0) {
    return -1;
  }
  const size_t cbRead = std::fread(pBuffer, 1, static_cast<size_t>(cbWanted), pCursor->pStream);
  if (cbRead == 0 && std::ferror(pCursor->pStream) != 0) return -1;
  pCursor->nPosition += cbRead;
  return static_cast<tmsize_t>(cbRead);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekInput(thandle_t hClient, toff_t nOffset, int nWhence) {
  TIFFCURSOR* pCursor = CursorOf(hClient);
  // libtiff passes negative offsets as their two's complement.
  uint64_t nBase = 0;
  if (nWhence == SEEK_CUR) {
    nBase = pCursor->nPosition;
  } else if (nWhence == SEEK_END) {
    nBase = pCursor->cbSize;
  } else if (nWhence != SEEK_SET) {
    return static_cast<toff_t>(-1);
  }
  const uint64_t nTarget = nBase + nOffset;
  if (nTarget > static_cast<uint64_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  pCursor->nPosition = nTarget;
  return nTarget;
}

int CloseInput(thandle_t) { return 0; }

toff_t SizeOfInput(thandle_t hClient) { return CursorOf(hClient)->cbSize; }

int MapNothing(thandle_t, void**, toff_t*) { return 0; }

void UnmapNothing(thandle_t, void*, toff_t) {}

int MapInput(thandle_t hClient, void** ppBase, toff_t* pcbSize) {
  TIFFCURSOR* pCursor = CursorOf(hClient);
  if (pCursor->cbSize == 0 || pCursor->cbSize > SIZE_MAX) return 0;
#ifdef _WIN32
  const HANDLE hFile = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pCursor->pStream)));
  const HANDLE hMapping = CreateFileMappingW(hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (hMapping == nullptr) return 0;
  void* pBase = MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(hMapping);  // the view keeps the mapping
  if (pBase == nullptr) return 0;
#else
  void* pBase = mmap(nullptr, static_cast<size_t>(pCursor->cbSize), PROT_READ, MAP_PRIVATE,
                     fileno(pCursor->pStream), 0);
  if (pBase == MAP_FAILED) return 0;
#endif
  *ppBase = pBase;
  *pcbSize = pCursor->cbSize;
  return 1;
}

void UnmapInput(thandle_t, void* pBase, toff_t cbSize) {
#ifdef _WIN32
  (void)cbSize;
  UnmapViewOfFile(pBase);
#else
  munmap(pBase, static_cast<size_t>(cbSize));
#endif
}

}  // namespace

TIFF* OpenTiffInput(TIFFCURSOR* pCursor, tdir_t nPage, TIFFMESSAGES* pMessages, bool bMapped) {
  pMessages->pszName = kInputName;
  const TIFFOPTIONS options = MakeTiffOptions(pMessages);
  if (!options) return nullptr;
  pCursor->nPosition = 0;
  // "m": no mapping, so the pages of a large file are not all kept resident.
  TIFF* pTiff = TIFFClientOpenExt(kInputName, bMapped ? "r" : "rm", pCursor, ReadInput, RefuseWrite, SeekInput,
                                  CloseInput, SizeOfInput, bMapped ? MapInput : MapNothing,
                                  bMapped ? UnmapInput : UnmapNothing, options.get());
  if (pTiff != nullptr && nPage > 0 && TIFFSetDirectory(pTiff, nPage) != 1) {
    TIFFClose(pTiff);
    return nullptr;
  }
  return pTiff;
}
