// Incremental load (GdkPixbufLoader, and through it the thumbnailer and
// gdk_pixbuf_new_from_file_at_size): gdk-pixbuf hands the file over in pieces
// of its choosing. The header is read as soon as it is complete, so the size
// is announced at once; what follows depends on the size asked for and on
// how the file is stored:
// - no pixels (gdk_pixbuf_get_file_info): nothing more is read;
// - a size well below the image's: the filter's scaled import, for which only
//   the bytes that import reads are kept, decoded when the load stops;
// - a file stored by rows: imported while the pieces arrive, on a thread of
//   its own fed through a pipe of a few MiB, into a pixbuf that is prepared
//   at once and updated band by band as rows come (the callbacks always
//   from the caller's thread, in its calls);
// - a file stored by columns, read one sample at a time across every stored
//   line: every piece kept in one buffer and decoded when the load stops.
#include <algorithm>
#include <cstring>
#include <new>

#include "plugins/gdk-pixbuf/ct_loader.h"
#include "plugins/gdk-pixbuf/kept_bytes.h"
#include "plugins/gdk-pixbuf/piece_pipe.h"
#include "plugins/gdk-pixbuf/streamed_import.h"

namespace {

constexpr size_t kCtHeaderBytes = 2048;
constexpr size_t kPipeBytes = size_t{4} << 20;  // the pieces in flight to the import's thread
constexpr int32_t kBandRows = 64;              // rows an update announces, but for the last
constexpr int32_t kScanByColumns = 4;          // the scan direction's bit for stored columns

enum class LOADMODE {
  HEADER,    // the header is still coming, held in pBytes
  SIZE_ONLY, // the caller wants no pixels
  KEPT,      // the bytes the scaled import reads, in pKept
  STREAMED,  // through pPipe to pImport, writing into pPixbuf
  BUFFERED,  // every byte, in pBytes
};

struct CTLOAD {
  GdkPixbufModuleSizeFunc pfnSize = nullptr;
  GdkPixbufModulePreparedFunc pfnPrepared = nullptr;
  GdkPixbufModuleUpdatedFunc pfnUpdated = nullptr;
  gpointer pUser = nullptr;
  CTHOST* pHost = nullptr;
  LOADMODE mode = LOADMODE::HEADER;
  size_t cbSeen = 0;           // the file's bytes handed over so far (those it needs)
  size_t cbWanted = SIZE_MAX;  // header and stored lines, once the header is read
  guint8* pBytes = nullptr;
  size_t cbCapacity = 0;
  KEPTBYTES* pKept = nullptr;
  PIECEPIPE* pPipe = nullptr;
  STREAMEDIMPORT* pImport = nullptr;
  GdkPixbuf* pPixbuf = nullptr;
  int32_t nRowsAnnounced = 0;
  int32_t nWidth = 0;          // the size the caller asked for
  int32_t nHeight = 0;
  bool bFailed = false;  // a piece was refused: nothing more is read or decoded
};

void FreeLoad(CTLOAD* pLoad) {
  if (pLoad->pImport != nullptr) {  // the pipe brings no more bytes, so the import ends
    EndPiecePipe(pLoad->pPipe);
    FreeStreamedImport(pLoad->pImport);
  }
  FreePiecePipe(pLoad->pPipe);
  if (pLoad->pPixbuf != nullptr) g_object_unref(pLoad->pPixbuf);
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

// The rows the import has written since the last update, told to the caller
// once they make a band, or whatever there is when bAll.
void AnnounceRows(CTLOAD* pLoad, bool bAll) {
  bool bFromBottom = false;
  const int32_t nDone = CountImportedRows(pLoad->pImport, &bFromBottom);
  const int32_t nNew = nDone - pLoad->nRowsAnnounced;
  if (nNew <= 0 || (nNew < kBandRows && !bAll)) {
    return;
  }
  const int32_t nHeight = gdk_pixbuf_get_height(pLoad->pPixbuf);
  const int32_t nTop = bFromBottom ? nHeight - nDone : pLoad->nRowsAnnounced;
  pLoad->nRowsAnnounced = nDone;
  pLoad->pfnUpdated(pLoad->pPixbuf, 0, nTop, gdk_pixbuf_get_width(pLoad->pPixbuf), nNew, pLoad->pUser);
}

// The streamed import of a file stored by rows, started from its header:
// false with *ppError when the pixbuf cannot be made; true with the mode
// unchanged when no thread can be started (the pieces are kept then).
gboolean StartStreamedLoad(CTLOAD* pLoad, GError** ppError) {
  CTHOST* pHost = pLoad->pHost;
  CtHostAllowTruncated(pHost, 1);
  CTHOST_IMPORT request{};
  GdkPixbuf* pPixbuf = nullptr;
  if (CtHostOpenMemory(pHost, pLoad->pBytes, pLoad->cbSeen) != CTHOST_OK) {
    SetHostError(pHost, ppError);
  } else {
    pPixbuf = NewCtPixbuf(pHost, pLoad->nWidth, pLoad->nHeight, &request, ppError);
  }
  CtHostCloseFile(pHost);
  CtHostAllowTruncated(pHost, 0);
  if (pPixbuf == nullptr) {
    return FALSE;
  }
  // No more than the file: the header, put before the import starts, fits.
  PIECEPIPE* pPipe = CreatePiecePipe(std::min(kPipeBytes, pLoad->cbWanted));
  if (pPipe != nullptr) {
    PutPieceBytes(pPipe, pLoad->pBytes, pLoad->cbSeen);
  }
  STREAMEDIMPORT* pImport = pPipe != nullptr ? StartStreamedImport(pHost, pPipe, request, pPixbuf) : nullptr;
  if (pImport == nullptr) {
    FreePiecePipe(pPipe);
    g_object_unref(pPixbuf);
    return TRUE;
  }
  pLoad->mode = LOADMODE::STREAMED;
  pLoad->pPipe = pPipe;
  pLoad->pImport = pImport;
  pLoad->pPixbuf = pPixbuf;
  g_clear_pointer(&pLoad->pBytes, g_free);
  pLoad->cbCapacity = 0;
  pLoad->pfnPrepared(pPixbuf, nullptr, pLoad->pUser);
  return TRUE;
}

// The header alone (the image data may not be here yet): its size, told to
// the caller, who answers with the size to load at; then the way the rest
// of the file is taken.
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
  if (info.cbExpected > 0 && static_cast<uint64_t>(info.cbExpected) <= SIZE_MAX) {
    pLoad->cbWanted = static_cast<size_t>(info.cbExpected);
    pLoad->cbSeen = std::min(pLoad->cbSeen, pLoad->cbWanted);  // what follows is not the image's
  }
  int nWidth = info.nWidth;
  int nHeight = info.nHeight;
  pLoad->pfnSize(&nWidth, &nHeight, pLoad->pUser);
  if (nWidth <= 0 || nHeight <= 0) {
    pLoad->mode = LOADMODE::SIZE_ONLY;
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
    pLoad->mode = LOADMODE::KEPT;
    KeepBytes(pLoad->pKept, 0, pLoad->pBytes, pLoad->cbSeen);
    g_clear_pointer(&pLoad->pBytes, g_free);
    pLoad->cbCapacity = 0;
    return TRUE;
  }
  pLoad->mode = LOADMODE::BUFFERED;
  if ((info.nScanDirection & kScanByColumns) == 0) {  // by rows: read forward, in the file's order
    return StartStreamedLoad(pLoad, ppError);
  }
  return TRUE;
}

// The file's next cbBytes bytes (none past its stored lines), where the mode
// puts them.
gboolean TakeBytes(CTLOAD* pLoad, const guint8* pBytes, size_t cbBytes, GError** ppError) {
  switch (pLoad->mode) {
    case LOADMODE::KEPT:
      KeepBytes(pLoad->pKept, static_cast<int64_t>(pLoad->cbSeen), pBytes, cbBytes);
      break;
    case LOADMODE::STREAMED:
      PutPieceBytes(pLoad->pPipe, pBytes, cbBytes);
      if (HasStreamedImportEnded(pLoad->pImport) && !JoinStreamedImport(pLoad->pImport)) {
        SetHostError(pLoad->pHost, ppError);
        return FALSE;
      }
      AnnounceRows(pLoad, false);
      MapRowsAhead(pLoad->pImport);
      break;
    default:
      if (!Reserve(pLoad, cbBytes)) {
        g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to hold the CT file");
        return FALSE;
      }
      if (cbBytes > 0) std::memcpy(pLoad->pBytes + pLoad->cbSeen, pBytes, cbBytes);
      break;
  }
  pLoad->cbSeen += cbBytes;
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
  if (pLoad->mode == LOADMODE::SIZE_ONLY) {
    return TRUE;
  }
  if (pLoad->bFailed) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                        "the CT load has already failed");
    return FALSE;
  }
  size_t cbTaken = std::min<size_t>(cbBytes, pLoad->cbWanted - pLoad->cbSeen);
  if (pLoad->mode == LOADMODE::HEADER) {
    // The header alone first: the rest of the piece goes where the header says.
    const size_t cbHeader = std::min(cbTaken, kCtHeaderBytes - pLoad->cbSeen);
    if (!TakeBytes(pLoad, pBytes, cbHeader, ppError) ||
        (pLoad->cbSeen == kCtHeaderBytes && !ReadHeader(pLoad, ppError))) {
      pLoad->bFailed = true;
      return FALSE;
    }
    pBytes += cbHeader;
    cbTaken = std::min(cbTaken - cbHeader, pLoad->cbWanted - pLoad->cbSeen);
    if (pLoad->mode == LOADMODE::SIZE_ONLY) {
      return TRUE;
    }
  }
  if (!TakeBytes(pLoad, pBytes, cbTaken, ppError)) {
    pLoad->bFailed = true;
    return FALSE;
  }
  return TRUE;
}

gboolean StopCtLoad(gpointer pContext, GError** ppError) {
  CTLOAD* pLoad = static_cast<CTLOAD*>(pContext);
  gboolean bLoaded = FALSE;
  if (pLoad->bFailed) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                        "the CT load has already failed");
  } else if (pLoad->mode == LOADMODE::SIZE_ONLY) {
    bLoaded = TRUE;
  } else if (pLoad->mode == LOADMODE::STREAMED) {
    // Cut short, the import finds the end early and says how short the file is.
    EndPiecePipe(pLoad->pPipe);
    bLoaded = JoinStreamedImport(pLoad->pImport);
    if (bLoaded) {
      AnnounceRows(pLoad, true);
    } else {
      SetHostError(pLoad->pHost, ppError);
    }
  } else {
    bLoaded = DecodeLoad(pLoad, ppError);
  }
  FreeLoad(pLoad);
  return bLoaded;
}
