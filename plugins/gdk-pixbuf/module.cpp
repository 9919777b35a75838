// The module's two exports: what gdk-pixbuf-query-loaders records of the
// format, and the table of entry points.
#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

// The mark "CT" at byte 80, anything before it. gdk-pixbuf built with GIO's
// MIME sniffing chooses loaders by the shared-MIME entry instead.
char g_szMarkPrefix[] =
    "                                                                                CT";
char g_szMarkMask[] =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx  ";
static_assert(sizeof g_szMarkPrefix == 83 && sizeof g_szMarkMask == 83);

// Two bytes are a weak mark: a longer signature of another format wins.
GdkPixbufModulePattern g_signature[] = {
    {g_szMarkPrefix, g_szMarkMask, 80},
    {nullptr, nullptr, 0},
};

char g_szName[] = "ct";
char g_szDomain[] = "ctfilter";
char g_szDescription[] = "Scitex CT";
char g_szLicense[] = "other";
char g_szMimeType[] = "image/x-scitex-ct";
char g_szExtensionCt[] = "ct";
char g_szExtensionSct[] = "sct";
gchar* g_ppszMimeTypes[] = {g_szMimeType, nullptr};
gchar* g_ppszExtensions[] = {g_szExtensionCt, g_szExtensionSct, nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* pInfo) {
  pInfo->name = g_szName;
  pInfo->signature = g_signature;
  pInfo->domain = g_szDomain;
  pInfo->description = g_szDescription;
  pInfo->mime_types = g_ppszMimeTypes;
  pInfo->extensions = g_ppszExtensions;
  // One host handle per operation, so loads on different threads never meet.
  pInfo->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
  pInfo->license = g_szLicense;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* pModule) {
  pModule->load = LoadCtFile;
  pModule->begin_load = BeginCtLoad;
  pModule->load_increment = IncrementCtLoad;
  pModule->stop_load = StopCtLoad;
  pModule->save = SaveCtFile;
  pModule->save_to_callback = SaveCtToCallback;
  pModule->is_save_option_supported = IsCtSaveOptionSupported;
}

}  // extern "C"
