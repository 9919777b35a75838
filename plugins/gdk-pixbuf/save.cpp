// gdk_pixbuf_save and its relatives: the pixbuf as a 24-bit CT file (all four
// separations, as the filter exports RGB), alpha laid over white paper.
// Options: "x-dpi" and "y-dpi" (pixels per inch; 72 when not given) and
// "name", the header's image name.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

// Borrowed view of the pixbuf's pixels, handed to GetPixbufRow as its user pointer. It owns
// nothing, so the pixbuf must outlive the export.
struct SAVEROWS {
  const guint8* pPixels = nullptr;
  size_t cbRowstride = 0;
  int nChannels = 0;  // 3 RGB, 4 RGB and alpha
};

// Fills one row of packed RGB for the export. Rows are found by number, so they may be asked for
// in any order, and the rowstride's padding is never copied.
int GetPixbufRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  const SAVEROWS* pRows = static_cast<const SAVEROWS*>(pUser);
  // Widened before multiplying, so the offset of a late row in a large image does not overflow 32
  // bits.
  const guint8* pSource = pRows->pPixels + static_cast<size_t>(nRow) * pRows->cbRowstride;
  const size_t nPixels = static_cast<size_t>(nWidth);
  if (pRows->nChannels == 3) {
    std::memcpy(pPixels, pSource, nPixels * 3);
    return 1;
  }
  for (size_t i = 0; i < nPixels; ++i, pSource += 4, pPixels += 3) {
    const unsigned nAlpha = pSource[3];
    for (int c = 0; c < 3; ++c) {  // colour times alpha plus white times the rest, rounded
      // The 127 rounds to nearest. With colour 100 and alpha 128: (12800 + 32385 + 127) / 255 =
      // 177. Alpha 0 gives 255 (white) and alpha 255 gives the colour unchanged, so the result
      // always fits a byte.
      pPixels[c] = static_cast<uint8_t>((pSource[c] * nAlpha + 255 * (255 - nAlpha) + 127) / 255);
    }
  }
  return 1;
}

struct SAVEOPTIONS {
  // For scale, 300 pixels per inch is about 11,811,024 here.
  int32_t nXResolution = 0;  // pixels per 1000 metres; 0: 72 per inch
  int32_t nYResolution = 0;
  // Points into the caller's option values, not a copy; it is used only while SaveCt runs.
  const char* pszName = nullptr;
};

// g_ascii_strtod reads a decimal point whatever the locale, so "72.5" means the same everywhere.
bool ParseDpi(const char* pszKey, const char* pszValue, int32_t* pnPerKm, GError** ppError) {
  char* pszEnd = nullptr;
  const double dPerInch = g_ascii_strtod(pszValue, &pszEnd);
  // The whole value must be a number: "" stops at its start and "300dpi" leaves a tail, and both
  // are refused before any conversion.
  const int nCode = pszEnd == pszValue || *pszEnd != '\0'
                        ? CTHOST_ERR_RESOLUTION
                        : CtHostResolutionFromPerInch(dPerInch, pnPerKm);
  if (nCode != CTHOST_OK) {
    g_set_error(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_BAD_OPTION, "%s \"%s\": %s", pszKey,
                pszValue, CtHostDescribeError(nCode));
    return false;
  }
  return true;
}

// The keys end at a null entry, and a null array means no options. A key given twice keeps its
// last value. A bad resolution or unknown key fails the save, while a name that does not fit only
// warns.
bool ParseOptions(gchar** ppszKeys, gchar** ppszValues, SAVEOPTIONS* pOptions,
                  GError** ppError) {
  for (size_t i = 0; ppszKeys != nullptr && ppszKeys[i] != nullptr; ++i) {
    const char* pszKey = ppszKeys[i];
    const char* pszValue = ppszValues[i];
    if (std::strcmp(pszKey, "x-dpi") == 0) {
      if (!ParseDpi(pszKey, pszValue, &pOptions->nXResolution, ppError)) return false;
    } else if (std::strcmp(pszKey, "y-dpi") == 0) {
      if (!ParseDpi(pszKey, pszValue, &pOptions->nYResolution, ppError)) return false;
    } else if (std::strcmp(pszKey, "name") == 0) {
      pOptions->pszName = pszValue;
      const int32_t cbName = pszValue != nullptr ? CtHostHeaderNameBytes(pszValue) : 0;
      if (cbName > CTHOST_NAME_SIZE) {
        g_warning("the name \"%s\" is longer than a CT header's %d bytes and is cut", pszValue, CTHOST_NAME_SIZE);
      } else if (cbName < 0) {
        g_warning("the name \"%s\" cannot be written in a CT header and is left out", pszValue);
      }
    } else {
      g_set_error(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_BAD_OPTION,
                  "the CT saver takes x-dpi, y-dpi and name, not \"%s\"", pszKey);
      return false;
    }
  }
  return true;
}

// Where the bytes go, and the writer's own failure when it has one.
struct SAVETARGET {
  FILE* pFile = nullptr;
  GdkPixbufSaveFunc pfnSave = nullptr;
  gpointer pUser = nullptr;
  GError* pError = nullptr;
};

// Returns 1 to go on and 0 on failure, leaving the reason in pError for SaveCt to pass on. A null
// pFile selects the callback.
int WriteTarget(void* pUser, const void* pBytes, int64_t cbBytes) {
  SAVETARGET* pTarget = static_cast<SAVETARGET*>(pUser);
  if (cbBytes < 0 || static_cast<uint64_t>(cbBytes) > G_MAXSIZE) {
    return 0;
  }
  const gsize cbCount = static_cast<gsize>(cbBytes);
  if (pTarget->pFile == nullptr) {
    return pTarget->pfnSave(static_cast<const gchar*>(pBytes), cbCount, &pTarget->pError,
                            pTarget->pUser)
               ? 1
               : 0;
  }
  if (std::fwrite(pBytes, 1, cbCount, pTarget->pFile) == cbCount) {
    return 1;
  }
  // Taken at once, since the GLib calls that build the message may change errno.
  const int nErrno = errno;
  g_set_error(&pTarget->pError, G_FILE_ERROR, g_file_error_from_errno(nErrno),
              "the CT file cannot be written: %s", g_strerror(nErrno));
  return 0;
}

// Options and pixel format are checked before the host handle exists, so a refusal there writes
// nothing to the target.
gboolean SaveCt(GdkPixbuf* pPixbuf, gchar** ppszKeys, gchar** ppszValues, SAVETARGET* pTarget,
                GError** ppError) {
  SAVEOPTIONS options;
  if (!ParseOptions(ppszKeys, ppszValues, &options, ppError)) {
    return FALSE;
  }
  const int nChannels = gdk_pixbuf_get_n_channels(pPixbuf);
  if (gdk_pixbuf_get_colorspace(pPixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pPixbuf) != 8 || (nChannels != 3 && nChannels != 4)) {
    g_set_error_literal(ppError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION,
                        "the CT saver takes 8-bit RGB images, with or without alpha");
    return FALSE;
  }
  SAVEROWS rows;
  // Read-only access, which spares an immutable pixbuf the copy that asking for writable pixels
  // would make.
  rows.pPixels = gdk_pixbuf_read_pixels(pPixbuf);
  rows.cbRowstride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pPixbuf));
  rows.nChannels = nChannels;
  CTHOST_EXPORT request{};
  request.nWidth = gdk_pixbuf_get_width(pPixbuf);
  request.nHeight = gdk_pixbuf_get_height(pPixbuf);
  request.nDepth = 24;
  request.nXResolution = options.nXResolution;
  request.nYResolution = options.nYResolution;
  request.pszName = options.pszName;
  CTHOST* pHost = CreateHost(ppError);
  if (pHost == nullptr) {
    return FALSE;
  }
  const bool bSaved =
      CtHostExportStream(pHost, &request, GetPixbufRow, &rows, WriteTarget, pTarget) == CTHOST_OK;
  // The writer's own error, such as a full disk, says more than the host's code, so it goes first.
  if (!bSaved && pTarget->pError != nullptr) {
    g_propagate_error(ppError, pTarget->pError);
    // The error now belongs to the caller; without this the clear below would free it a second
    // time.
    pTarget->pError = nullptr;
  } else if (!bSaved) {
    // Must come before CtHostDestroy, as the message is read from the handle.
    SetHostError(pHost, ppError);
  }
  g_clear_error(&pTarget->pError);
  CtHostDestroy(pHost);
  return bSaved ? TRUE : FALSE;
}

}  // namespace

gboolean SaveCtFile(FILE* pFile, GdkPixbuf* pPixbuf, gchar** ppszKeys, gchar** ppszValues,
                    GError** ppError) {
  SAVETARGET target;
  target.pFile = pFile;
  return SaveCt(pPixbuf, ppszKeys, ppszValues, &target, ppError);
}

gboolean SaveCtToCallback(GdkPixbufSaveFunc pfnSave, gpointer pUser, GdkPixbuf* pPixbuf,
                          gchar** ppszKeys, gchar** ppszValues, GError** ppError) {
  SAVETARGET target;
  target.pfnSave = pfnSave;
  target.pUser = pUser;
  return SaveCt(pPixbuf, ppszKeys, ppszValues, &target, ppError);
}

// Must accept the same keys as ParseOptions. A null key is simply unsupported, since g_strcmp0
// takes null.
gboolean IsCtSaveOptionSupported(const gchar* pszKey) {
  return g_strcmp0(pszKey, "x-dpi") == 0 || g_strcmp0(pszKey, "y-dpi") == 0 ||
         g_strcmp0(pszKey, "name") == 0;
}
