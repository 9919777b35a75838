// The open CT file into a new RGB pixbuf, and the host's failures as GErrors.
#include <cmath>
#include <cstdio>

#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

GdkPixbufError PixbufErrorFor(int nCode) {
  switch (nCode) {
    case CTHOST_ERR_NOMEMORY:
    case CTHOST_ERR_NOMEM_HOST: return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case CTHOST_ERR_READ:
    case CTHOST_ERR_BADFORMAT:
    case CTHOST_ERR_SHORTHEADER:
    case CTHOST_ERR_TRUNCATED:
    case CTHOST_ERR_BADROWS: return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    case CTHOST_ERR_UNSUPPORTED: return GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION;
    case CTHOST_ERR_RESOLUTION: return GDK_PIXBUF_ERROR_BAD_OPTION;
    default: return GDK_PIXBUF_ERROR_FAILED;
  }
}

// As the other loaders give it: whole pixels per inch, only when known.
void SetDpiOption(GdkPixbuf* pPixbuf, const char* pszKey, double dPerInch) {
  if (!std::isfinite(dPerInch) || dPerInch < 0.5 || dPerInch > G_MAXINT) {
    return;
  }
  char szValue[16];
  std::snprintf(szValue, sizeof szValue, "%ld", std::lround(dPerInch));
  gdk_pixbuf_set_option(pPixbuf, pszKey, szValue);
}

void FreePixels(guchar* pPixels, gpointer) { g_free(pPixels); }

}  // namespace

void SetHostError(const CTHOST* pHost, GError** ppError) {
  const int nCode = CtHostErrorCode(pHost);
  const char* pszMessage = CtHostErrorMessage(pHost);
  if (pszMessage == nullptr || *pszMessage == '\0') {
    pszMessage = CtHostDescribeError(nCode);
  }
  g_set_error_literal(ppError, GDK_PIXBUF_ERROR, PixbufErrorFor(nCode),
                      pszMessage != nullptr ? pszMessage : "the CT library failed");
}

CTHOST* CreateHost(GError** ppError) {
  CTHOST* pHost = CtHostCreate(nullptr);  // the filter beside the host library
  if (pHost == nullptr) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        CtHostDescribeError(CTHOST_ERR_NOMEM_HOST));
  }
  return pHost;
}

GdkPixbuf* NewCtPixbuf(CTHOST* pHost, int32_t nWidth, int32_t nHeight, CTHOST_IMPORT* pRequest,
                       GError** ppError) {
  CTHOST_INFO info{};
  if (CtHostGetInfo(pHost, &info) != CTHOST_OK) {
    SetHostError(pHost, ppError);
    return nullptr;
  }
  CTHOST_IMPORT request{};
  request.nDepth = 24;  // the filter's RGB: colour darkened by black, grey in all three
  if (nWidth != info.nWidth || nHeight != info.nHeight) {
    request.nScaleWidth = nWidth;
    request.nScaleHeight = nHeight;
    // Smaller sizes (thumbnails, previews) as the average of what each pixel
    // covers, as gdk-pixbuf scales other formats; a larger one is the filter's.
    CtHostSetScaleFilter(pHost, CTHOST_SCALE_BOX);
  }
  int32_t nRowsWidth = 0;
  int32_t nRows = 0;
  int32_t nDepth = 0;
  if (CtHostImportSize(pHost, &request, &nRowsWidth, &nRows, &nDepth) != CTHOST_OK) {
    SetHostError(pHost, ppError);
    return nullptr;
  }
  // Zeroed, as a large allocation comes from the system at no cost, so rows
  // not yet loaded show black, never old memory. The rowstride is -1 when
  // the row does not fit, and g_try_malloc0_n refuses a product that overflows.
  const int nRowstride = gdk_pixbuf_calculate_rowstride(GDK_COLORSPACE_RGB, FALSE, 8, nRowsWidth, nRows);
  guchar* pPixels = nRowstride > 0 ? static_cast<guchar*>(g_try_malloc0_n(static_cast<gsize>(nRows),
                                                                          static_cast<gsize>(nRowstride)))
                                   : nullptr;
  if (pPixels == nullptr) {
    g_set_error(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                "not enough memory for an image of %d x %d pixels", nRowsWidth, nRows);
    return nullptr;
  }
  GdkPixbuf* pPixbuf = gdk_pixbuf_new_from_data(pPixels, GDK_COLORSPACE_RGB, FALSE, 8, nRowsWidth, nRows,
                                                nRowstride, FreePixels, nullptr);
  SetDpiOption(pPixbuf, "x-dpi", info.dXPixelsPerInch);
  SetDpiOption(pPixbuf, "y-dpi", info.dYPixelsPerInch);
  *pRequest = request;
  return pPixbuf;
}

GdkPixbuf* ImportCtPixbuf(CTHOST* pHost, int32_t nWidth, int32_t nHeight, GError** ppError) {
  CTHOST_IMPORT request{};
  GdkPixbuf* pPixbuf = NewCtPixbuf(pHost, nWidth, nHeight, &request, ppError);
  if (pPixbuf == nullptr) {
    return nullptr;
  }
  if (CtHostImportToBuffer(pHost, &request, gdk_pixbuf_get_pixels(pPixbuf),
                           gdk_pixbuf_get_rowstride(pPixbuf)) != CTHOST_OK) {
    SetHostError(pHost, ppError);
    g_object_unref(pPixbuf);
    return nullptr;
  }
  return pPixbuf;
}
