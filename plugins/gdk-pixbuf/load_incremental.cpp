// Incremental load (GdkPixbufLoader, and through it the thumbnailer and
// gdk_pixbuf_new_from_file_at_size): gdk-pixbuf hands the file over in pieces
// of its choosing. The pieces are kept in one buffer and the image is decoded
// from it, as memory, when the load stops; nothing is shown before that.
// The header is read as soon as it is complete, so the size is announced at
// once: a caller that then asks for no pixels (gdk_pixbuf_get_file_info)
// ends the buffering, and a size well below the image's is the filter's
// scaled import, for which only the bytes that import reads are kept.
#include <algorithm>
#include <cstring>
#include <new>

#include "plugins/gdk-pixbuf/ct_loader.h"
#include "plugins/gdk-pixbuf/kept_bytes.h"

namespace {

constexpr size_t kCtHeaderBytes = 2048;

struct CTLOAD {
  GdkPixbufModuleSizeFunc pfnSize = nullptr;
  GdkPixbufModulePreparedFunc pfnPrepared = nullptr;
  GdkPixbufModuleUpdatedFunc pfnUpdated = nullptr;
  gpointer pUser = nullptr;
  CTHOST* pHost = nullptr;
  size_t cbSeen = 0;           // the file's bytes handed over so far (those it needs)
  size_t cbWanted = SIZE_MAX;  // header and stored lines, once the header is read
  guint8* pBytes = nullptr;    // every byte seen, or
  size_t cbCapacity = 0;
  KEPTBYTES* pKept = nullptr;  // those the scaled import reads
  int32_t nWidth = 0;          // the size the caller asked for
  int32_t nHeight = 0;
  bool bHeaderRead = false;
  bool bSizeOnly = false;  // the caller asked for the size alone
  bool bFailed = false;    // a piece was refused: nothing more is read or decoded
};

void FreeLoad(CTLOAD* pLoad) {
  CtHostDestroy(pLoad->pHost);
  g_free(pLoad->pBytes);
  FreeKeptBytes(pLoad->pKept);
  delete pLoad;
}

// Room for cbMore bytes more: the capacity doubles, up to what the file needs.
bool Reserve(CTLOAD* pLoad, size_t cbMore) {
  size_t cbNeeded = 0;
  if (!g_size_checked_add(&cbNeeded, pLoad->cbSeen, cbMore)) {
    return false;
  }
  if (cbNeeded <= pLoad->cbCapacity) {
    return true;
  }
  size_t cbCapacity = 0;
  if (!g_size_checked_mul(&cbCapacity, pLoad->cbCapacity, 2)) {
    cbCapacity = cbNeeded;
  }
  cbCapacity = std::min(std::max({cbCapacity, cbNeeded, size_t{64 * 1024}}),
                        std::max(pLoad->cbWanted, cbNeeded));
  guint8* pBytes = static_cast<guint8*>(g_try_realloc(pLoad->pBytes, cbCapacity));
  if (pBytes == nullptr) {
    return false;
  }
  pLoad->pBytes = pBytes;
  pLoad->cbCapacity = cbCapacity;
  return true;
}

// The header alone (the image data may not be here yet): its size, told to
// the caller, who answers with the size to load at.
gboolean ReadHeader(CTLOAD* pLoad, GError** ppError) {
  CTHOST* pHost = pLoad->pHost;
  CtHostAllowTruncated(pHost, 1);
  CTHOST_INFO info{};
  const bool bRead = CtHostOpenMemory(pHost, pLoad->pBytes, pLoad->cbSeen) == CTHOST_OK &&
                     CtHostGetInfo(pHost, &info) == CTHOST_OK;
  if (!bRead) {
    SetHostError(pHost, ppError);
    return FALSE;
  }
  CtHostCloseFile(pHost);
  CtHostAllowTruncated(pHost, 0);
  pLoad->bHeaderRead = true;
  if (info.cbExpected > 0 && static_cast<uint64_t>(info.cbExpected) <= SIZE_MAX) {
    pLoad->cbWanted = static_cast<size_t>(info.cbExpected);
    pLoad->cbSeen = std::min(pLoad->cbSeen, pLoad->cbWanted);  // what follows is not the image's
  }
  int nWidth = info.nWidth;
  int nHeight = info.nHeight;
  pLoad->pfnSize(&nWidth, &nHeight, pLoad->pUser);
  if (nWidth <= 0 || nHeight <= 0) {
    pLoad->bSizeOnly = true;
    g_clear_pointer(&pLoad->pBytes, g_free);
    pLoad->cbSeen = pLoad->cbCapacity = 0;
    return TRUE;
  }
  pLoad->nWidth = nWidth;
  pLoad->nHeight = nHeight;
  // A quarter of the pixels or fewer: reads a small part of the file.
  const bool bSmall = int64_t{nWidth} * nHeight * 4 <= int64_t{info.nWidth} * info.nHeight;
  if (bSmall && pLoad->cbWanted != SIZE_MAX) {
    pLoad->pKept = PlanKeptBytes(pHost, pLoad->pBytes, pLoad->cbSeen,
                                 static_cast<int64_t>(pLoad->cbWanted), nWidth, nHeight);
  }
  if (pLoad->pKept != nullptr) {
    KeepBytes(pLoad->pKept, 0, pLoad->pBytes, pLoad->cbSeen);
    g_clear_pointer(&pLoad->pBytes, g_free);
    pLoad->cbCapacity = 0;
  }
  return TRUE;
}

gboolean DecodeLoad(CTLOAD* pLoad, GError** ppError) {
  CTHOST* pHost = pLoad->pHost;
  static const guint8 kNoBytes[1] = {0};
  const guint8* pBytes = pLoad->pBytes != nullptr ? pLoad->pBytes : kNoBytes;
  const CTHOST_STREAM kept =
      pLoad->pKept != nullptr ? KeptBytesStream(pLoad->pKept, static_cast<int64_t>(pLoad->cbSeen))
                              : CTHOST_STREAM{};
  // Before the header was complete this fails, saying the file is too short.
  const int nOpened = pLoad->pKept != nullptr ? CtHostOpenStream(pHost, &kept)
                                              : CtHostOpenMemory(pHost, pBytes, pLoad->cbSeen);
  if (nOpened != CTHOST_OK) {
    SetHostError(pHost, ppError);
    return FALSE;
  }
  GdkPixbuf* pPixbuf = ImportCtPixbuf(pHost, pLoad->nWidth, pLoad->nHeight, ppError);
  CtHostCloseFile(pHost);
  if (pPixbuf == nullptr) {
    return FALSE;
  }
  pLoad->pfnPrepared(pPixbuf, nullptr, pLoad->pUser);
  pLoad->pfnUpdated(pPixbuf, 0, 0, gdk_pixbuf_get_width(pPixbuf), gdk_pixbuf_get_height(pPixbuf),
                    pLoad->pUser);
  g_object_unref(pPixbuf);  // the loader holds its own reference
  return TRUE;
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
  const size_t cbTaken = std::min<size_t>(cbBytes, pLoad->cbWanted - pLoad->cbSeen);
  if (pLoad->pKept != nullptr) {
    KeepBytes(pLoad->pKept, static_cast<int64_t>(pLoad->cbSeen), pBytes, cbTaken);
  } else if (!Reserve(pLoad, cbTaken)) {
    pLoad->bFailed = true;
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "not enough memory to hold the CT file");
    return FALSE;
  } else if (cbTaken > 0) {
    std::memcpy(pLoad->pBytes + pLoad->cbSeen, pBytes, cbTaken);
  }
  pLoad->cbSeen += cbTaken;
  if (!pLoad->bHeaderRead && pLoad->cbSeen >= kCtHeaderBytes && !ReadHeader(pLoad, ppError)) {
    pLoad->bFailed = true;
    return FALSE;
  }
  return TRUE;
}

gboolean StopCtLoad(gpointer pContext, GError** ppError) {
  CTLOAD* pLoad = static_cast<CTLOAD*>(pContext);
  gboolean bLoaded = pLoad->bSizeOnly;
  if (pLoad->bFailed) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                        "the CT load has already failed");
  } else if (!bLoaded) {
    bLoaded = DecodeLoad(pLoad, ppError);
  }
  FreeLoad(pLoad);
  return bLoaded;
}
