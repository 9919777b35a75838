#include "plugins/gdk-pixbuf/streamed_import.h"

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
};

namespace {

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
