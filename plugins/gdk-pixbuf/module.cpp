// The module's two exports: what gdk-pixbuf-query-loaders records of the
// format, and the table of entry points.
#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

// The library's mark at its offset, anything before it. gdk-pixbuf built
// with GIO's MIME sniffing chooses loaders by the shared-MIME entry instead.
constexpr size_t kMarkEnd = CTHOST_MARK_OFFSET + sizeof CTHOST_MARK - 1;

struct MARKPATTERN {
  char szPrefix[kMarkEnd + 1];
  char szMask[kMarkEnd + 1];  // 'x': any byte, ' ': the prefix's byte
};

constexpr MARKPATTERN MakeMarkPattern() {
  MARKPATTERN pattern{};
  for (size_t i = 0; i < kMarkEnd; ++i) {
    const bool bMark = i >= CTHOST_MARK_OFFSET;
    pattern.szPrefix[i] = bMark ? CTHOST_MARK[i - CTHOST_MARK_OFFSET] : ' ';
    pattern.szMask[i] = bMark ? ' ' : 'x';
  }
  return pattern;
}

MARKPATTERN g_markPattern = MakeMarkPattern();

// Two bytes are a weak mark: a longer signature of another format wins.
constexpr int kMarkRelevance = 80;  // of 100
GdkPixbufModulePattern g_signature[] = {
    {g_markPattern.szPrefix, g_markPattern.szMask, kMarkRelevance},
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
