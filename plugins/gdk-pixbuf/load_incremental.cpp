// Incremental load (GdkPixbufLoader, and through it the thumbnailer and
// gdk_pixbuf_new_from_file_at_size): gdk-pixbuf's pieces are pushed to the
// host library as they come. Once the header is in, the size is announced
// and the caller answers with the size to load at (none: nothing more is
// read); the pixbuf is then prepared and the import started. Rows go into
// the pixbuf straight from the library's import and are announced in bands
// as the library tells of them, in gdk-pixbuf's own calls.
#include <new>

#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

constexpr int32_t kBandRows = 64;  // rows an update announces, but for the last

struct CTLOAD {
  GdkPixbufModuleSizeFunc pfnSize = nullptr;
  GdkPixbufModulePreparedFunc pfnPrepared = nullptr;
  GdkPixbufModuleUpdatedFunc pfnUpdated = nullptr;
  gpointer pUser = nullptr;
  CTHOST* pHost = nullptr;
  GdkPixbuf* pPixbuf = nullptr;  // once the import has started
  bool bSizeOnly = false;        // the caller wants no pixels
  bool bFailed = false;          // a piece was refused: nothing more is read
  int32_t nHeight = 0;
  int32_t nRowsDone = 0;  // rows come in the file's order: from the top or the bottom
  bool bFromBottom = false;
  int32_t nRowsAnnounced = 0;
};

// A row is in the pixbuf.
int CountRow(void* pUser, int32_t nRow, const uint8_t*, int32_t) {
  CTLOAD* pLoad = static_cast<CTLOAD*>(pUser);
  if (pLoad->nRowsDone == 0) pLoad->bFromBottom = pLoad->nHeight > 1 && nRow == pLoad->nHeight - 1;
  ++pLoad->nRowsDone;
  return 1;
}

// The rows written since the last update, told to the caller once they make
// a band, or whatever there is when bAll.
void AnnounceRows(CTLOAD* pLoad, bool bAll) {
  const int32_t nNew = pLoad->nRowsDone - pLoad->nRowsAnnounced;
  if (pLoad->pPixbuf == nullptr || nNew <= 0 || (nNew < kBandRows && !bAll)) {
    return;
  }
  const int32_t nTop = pLoad->bFromBottom ? pLoad->nHeight - pLoad->nRowsDone : pLoad->nRowsAnnounced;
  pLoad->nRowsAnnounced = pLoad->nRowsDone;
  pLoad->pfnUpdated(pLoad->pPixbuf, 0, nTop, gdk_pixbuf_get_width(pLoad->pPixbuf), nNew, pLoad->pUser);
}

// The file is open (its header is in): its size to the caller, then the
// pixbuf prepared and the import started at the size the caller asked for.
gboolean StartImport(CTLOAD* pLoad, GError** ppError) {
  CTHOST_INFO info{};
  if (CtHostGetInfo(pLoad->pHost, &info) != CTHOST_OK) {
    SetHostError(pLoad->pHost, ppError);
    return FALSE;
  }
  int nWidth = info.nWidth;
  int nHeight = info.nHeight;
  pLoad->pfnSize(&nWidth, &nHeight, pLoad->pUser);
  if (nWidth <= 0 || nHeight <= 0) {
    pLoad->bSizeOnly = true;
    CtHostCloseFile(pLoad->pHost);
    return TRUE;
  }
  CTHOST_IMPORT request{};
  pLoad->pPixbuf = NewCtPixbuf(pLoad->pHost, nWidth, nHeight, &request, ppError);
  if (pLoad->pPixbuf == nullptr) {
    return FALSE;
  }
  pLoad->nHeight = gdk_pixbuf_get_height(pLoad->pPixbuf);
  pLoad->pfnPrepared(pLoad->pPixbuf, nullptr, pLoad->pUser);
  if (CtHostImportPushToBuffer(pLoad->pHost, &request, gdk_pixbuf_get_pixels(pLoad->pPixbuf),
                               gdk_pixbuf_get_rowstride(pLoad->pPixbuf), CountRow, pLoad) > CTHOST_PUSH_MORE) {
    SetHostError(pLoad->pHost, ppError);
    return FALSE;
  }
  return TRUE;
}

void FreeLoad(CTLOAD* pLoad) {
  CtHostDestroy(pLoad->pHost);  // an import still writing into the pixbuf is cancelled
  if (pLoad->pPixbuf != nullptr) g_object_unref(pLoad->pPixbuf);
  delete pLoad;
}

}  // namespace

gpointer BeginCtLoad(GdkPixbufModuleSizeFunc pfnSize, GdkPixbufModulePreparedFunc pfnPrepared,
                     GdkPixbufModuleUpdatedFunc pfnUpdated, gpointer pUser, GError** ppError) {
  CTHOST* pHost = CreateHost(ppError);
  if (pHost == nullptr) {
    return nullptr;
  }
  CTLOAD* pLoad = new (std::nothrow) CTLOAD;
  if (pLoad == nullptr) {
    CtHostDestroy(pHost);
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        CtHostDescribeError(CTHOST_ERR_NOMEM_HOST));
    return nullptr;
  }
  pLoad->pfnSize = pfnSize;
  pLoad->pfnPrepared = pfnPrepared;
  pLoad->pfnUpdated = pfnUpdated;
  pLoad->pUser = pUser;
  pLoad->pHost = pHost;
  if (CtHostOpenPush(pHost) != CTHOST_OK) {
    SetHostError(pHost, ppError);
    FreeLoad(pLoad);
    return nullptr;
  }
  return pLoad;
}

gboolean IncrementCtLoad(gpointer pContext, const guchar* pBytes, guint cbBytes,
                         GError** ppError) {
  CTLOAD* pLoad = static_cast<CTLOAD*>(pContext);
  if (pLoad->bSizeOnly) {
    return TRUE;
  }
  if (pLoad->bFailed) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                        "the CT load has already failed");
    return FALSE;
  }
  const int nPushed = CtHostPushBytes(pLoad->pHost, pBytes, cbBytes);
  if (nPushed > CTHOST_PUSH_MORE) {
    SetHostError(pLoad->pHost, ppError);
    pLoad->bFailed = true;
    return FALSE;
  }
  // CTHOST_OK before an import: the header is in, and the file open.
  if (nPushed == CTHOST_OK && pLoad->pPixbuf == nullptr && !StartImport(pLoad, ppError)) {
    pLoad->bFailed = true;
    return FALSE;
  }
  AnnounceRows(pLoad, false);
  return TRUE;
}

gboolean StopCtLoad(gpointer pContext, GError** ppError) {
  CTLOAD* pLoad = static_cast<CTLOAD*>(pContext);
  gboolean bLoaded = FALSE;
  if (pLoad->bFailed) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                        "the CT load has already failed");
  } else if (pLoad->bSizeOnly) {
    bLoaded = TRUE;
  } else if (CtHostPushEnd(pLoad->pHost) != CTHOST_OK) {
    // Cut short, the library says how short the file is.
    SetHostError(pLoad->pHost, ppError);
  } else {
    AnnounceRows(pLoad, true);
    bLoaded = TRUE;
  }
  FreeLoad(pLoad);
  return bLoaded;
}
