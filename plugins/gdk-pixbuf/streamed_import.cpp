#include "plugins/gdk-pixbuf/streamed_import.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

struct STREAMEDIMPORT {
  CTHOST* pHost = nullptr;
  PIECEPIPE* pPipe = nullptr;
  CTHOST_IMPORT request{};
  guint8* pPixels = nullptr;
  size_t cbRowstride = 0;
  int32_t nHeight = 0;
  GThread* pThread = nullptr;            // null once joined
  bool bFromBottom = false;             // written before the first row is counted
  std::atomic<int32_t> nRowsDone{0};    // rows up to this count are in the pixbuf
  std::atomic<bool> bEnded{false};
  bool bSucceeded = false;              // read once joined
  int32_t nRowsMapped = 0;              // counted as nRowsDone, on the caller's thread
};

namespace {

constexpr size_t kMappedAhead = size_t{4} << 20;  // bytes of rows mapped ahead of the import
constexpr size_t kMapStep = size_t{1} << 20;      // mapped at a time, at least
constexpr uintptr_t kPageBytes = 4096;            // a multiple of it when pages are larger

int PutPixbufRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  STREAMEDIMPORT* pImport = static_cast<STREAMEDIMPORT*>(pUser);
  std::memcpy(pImport->pPixels + static_cast<size_t>(nRow) * pImport->cbRowstride, pPixels,
              static_cast<size_t>(nWidth) * 3);
  const int32_t nDone = pImport->nRowsDone.load(std::memory_order_relaxed);
  if (nDone == 0) pImport->bFromBottom = pImport->nHeight > 1 && nRow == pImport->nHeight - 1;
  pImport->nRowsDone.store(nDone + 1, std::memory_order_release);
  return 1;
}

gpointer RunImport(gpointer pData) {
  STREAMEDIMPORT* pImport = static_cast<STREAMEDIMPORT*>(pData);
  const CTHOST_STREAM stream = PiecePipeStream(pImport->pPipe);
  pImport->bSucceeded = CtHostOpenStream(pImport->pHost, &stream) == CTHOST_OK &&
                        CtHostImport(pImport->pHost, &pImport->request, PutPixbufRow, pImport) == CTHOST_OK;
  CtHostCloseFile(pImport->pHost);  // the failure stays on the handle
  StopReadingPiecePipe(pImport->pPipe);
  pImport->bEnded.store(true, std::memory_order_release);
  return nullptr;
}

}  // namespace

STREAMEDIMPORT* StartStreamedImport(CTHOST* pHost, PIECEPIPE* pPipe, const CTHOST_IMPORT& request,
                                    GdkPixbuf* pPixbuf) {
  STREAMEDIMPORT* pImport = new (std::nothrow) STREAMEDIMPORT;
  if (pImport == nullptr) return nullptr;
  pImport->pHost = pHost;
  pImport->pPipe = pPipe;
  pImport->request = request;
  pImport->pPixels = gdk_pixbuf_get_pixels(pPixbuf);
  pImport->cbRowstride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pPixbuf));
  pImport->nHeight = gdk_pixbuf_get_height(pPixbuf);
  pImport->pThread = g_thread_try_new("ct-import", RunImport, pImport, nullptr);
  if (pImport->pThread == nullptr) {
    delete pImport;
    return nullptr;
  }
  return pImport;
}

int32_t CountImportedRows(const STREAMEDIMPORT* pImport, bool* pbFromBottom) {
  const int32_t nDone = pImport->nRowsDone.load(std::memory_order_acquire);
  *pbFromBottom = nDone > 0 && pImport->bFromBottom;
  return nDone;
}

void MapRowsAhead(STREAMEDIMPORT* pImport) {
#if defined(MADV_POPULATE_WRITE)
  bool bFromBottom = false;
  const int32_t nDone = CountImportedRows(pImport, &bFromBottom);
  if (nDone == 0) return;  // which end the rows start from is not known yet
  const size_t cbRow = std::max<size_t>(pImport->cbRowstride, 1);
  const int32_t nAhead = static_cast<int32_t>(std::min<size_t>(kMappedAhead / cbRow + 1, INT32_MAX));
  const int32_t nTarget = nDone < pImport->nHeight - nAhead ? nDone + nAhead : pImport->nHeight;
  const int32_t nFrom = std::max(pImport->nRowsMapped, nDone);
  if (nTarget <= nFrom ||
      (static_cast<size_t>(nTarget - nFrom) * cbRow < kMapStep && nTarget < pImport->nHeight)) {
    return;
  }
  // Rows [nFrom, nTarget) as the import counts them, from the top or the bottom.
  const int32_t nTop = bFromBottom ? pImport->nHeight - nTarget : nFrom;
  const uintptr_t nStart = reinterpret_cast<uintptr_t>(pImport->pPixels + static_cast<size_t>(nTop) * cbRow);
  const uintptr_t nBegin = (nStart + kPageBytes - 1) & ~(kPageBytes - 1);  // whole pages within the rows
  const uintptr_t nEnd = (nStart + static_cast<size_t>(nTarget - nFrom) * cbRow) & ~(kPageBytes - 1);
  if (nEnd > nBegin) {
    // Maps the pages writable as a write would, without writing: the import's
    // rows are never raced. A kernel without it refuses, which changes nothing.
    madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_POPULATE_WRITE);
  }
  pImport->nRowsMapped = nTarget;
#else
  (void)pImport;
#endif
}

bool HasStreamedImportEnded(const STREAMEDIMPORT* pImport) {
  return pImport->bEnded.load(std::memory_order_acquire);
}

bool JoinStreamedImport(STREAMEDIMPORT* pImport) {
  if (pImport->pThread != nullptr) {
    g_thread_join(pImport->pThread);
    pImport->pThread = nullptr;
  }
  return pImport->bSucceeded;
}

void FreeStreamedImport(STREAMEDIMPORT* pImport) {
  if (pImport != nullptr) {
    JoinStreamedImport(pImport);
    delete pImport;
  }
}
