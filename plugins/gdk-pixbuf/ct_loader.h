// The CT loader's parts as the module table joins them: whole-file load,
// incremental load and save, over one host handle per operation.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "cthost/cthost.h"

// The handle's failure as a GError: the host library's sentence, under the
// pixbuf error code that fits the host's code.
void SetHostError(const CTHOST* pHost, GError** ppError);

// A new host handle, or null with *ppError set when memory is short.
CTHOST* CreateHost(GError** ppError);

// A new pixbuf for the open file's image as RGB at nWidth x nHeight (the
// file's own size, or a scaled import of the whole image), zeroed, carrying
// the resolution as "x-dpi" and "y-dpi", and in *pRequest the import that
// fills it. Null with *ppError set on failure.
GdkPixbuf* NewCtPixbuf(CTHOST* pHost, int32_t nWidth, int32_t nHeight, CTHOST_IMPORT* pRequest,
                       GError** ppError);

// The open file's image as RGB at nWidth x nHeight (the file's own size, or
// a scaled import of the whole image); grey files come as three equal
// channels. The pixbuf carries the resolution as "x-dpi" and "y-dpi".
// Null with *ppError set on failure.
GdkPixbuf* ImportCtPixbuf(CTHOST* pHost, int32_t nWidth, int32_t nHeight, GError** ppError);

// gdk-pixbuf's entry points, in load_file.cpp, load_incremental.cpp, save.cpp.
GdkPixbuf* LoadCtFile(FILE* pFile, GError** ppError);

gpointer BeginCtLoad(GdkPixbufModuleSizeFunc pfnSize, GdkPixbufModulePreparedFunc pfnPrepared,
                     GdkPixbufModuleUpdatedFunc pfnUpdated, gpointer pUser, GError** ppError);
gboolean IncrementCtLoad(gpointer pContext, const guchar* pBytes, guint cbBytes,
                         GError** ppError);
gboolean StopCtLoad(gpointer pContext, GError** ppError);

gboolean SaveCtFile(FILE* pFile, GdkPixbuf* pPixbuf, gchar** ppszKeys, gchar** ppszValues,
                    GError** ppError);
gboolean SaveCtToCallback(GdkPixbufSaveFunc pfnSave, gpointer pUser, GdkPixbuf* pPixbuf,
                          gchar** ppszKeys, gchar** ppszValues, GError** ppError);
gboolean IsCtSaveOptionSupported(const gchar* pszKey);
