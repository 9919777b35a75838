/*
 * Turns pixbufs, loads, conversions and thumbnailer runs into plain values that tests can compare:
 * pixels, or a string that is empty when nothing went wrong. A piecewise load connects its signal
 * handlers to a log on its own stack, writes the bytes, closes the loader, and only then holds the
 * logged rows against the finished image. The other helpers get their reference results elsewhere:
 * from a ctconv run, from the host library, or from the command in the thumbnailer entry.
 */
#include "tests/pixbuf/pixbuf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cthost/cthost.h"

PIXELS PixelsOfPixbuf(const GdkPixbuf* pPixbuf) {
  PIXELS pixels;
  pixels.nWidth = gdk_pixbuf_get_width(pPixbuf);
  pixels.nHeight = gdk_pixbuf_get_height(pPixbuf);
  pixels.nChannels = 3;
  const int nChannels = gdk_pixbuf_get_n_channels(pPixbuf);
  const int nRowstride = gdk_pixbuf_get_rowstride(pPixbuf);
  const guint8* pRows = gdk_pixbuf_read_pixels(pPixbuf);
  for (int y = 0; y < pixels.nHeight; ++y) {
    // Rows start a rowstride apart, which may exceed width times channels: 5 RGB pixels take 15
    // bytes, but with a rowstride of 16 row 2 starts at 32, not 30.
    const guint8* pPixel = pRows + static_cast<size_t>(y) * nRowstride;
    // Steps by the pixbuf's own channel count while copying 3 bytes, so with 4 channels the alpha
    // byte is skipped.
    for (int x = 0; x < pixels.nWidth; ++x, pPixel += nChannels) {
      pixels.samples.insert(pixels.samples.end(), pPixel, pPixel + 3);
    }
  }
  return pixels;
}

namespace {

struct WANTEDSIZE {
  int nWidth = 0;
  int nHeight = 0;
};

// Connected to size-prepared, since a size has to be set before the loader allocates its pixbuf.
// The image's own size is ignored, so the proportions are the caller's affair.
void AskForSize(GdkPixbufLoader* pLoader, int, int, gpointer pUser) {
  const WANTEDSIZE* pSize = static_cast<const WANTEDSIZE*>(pUser);
  gdk_pixbuf_loader_set_size(pLoader, pSize->nWidth, pSize->nHeight);
}

}  // namespace

namespace {

// Each row's updates and its pixels when last updated, to hold against the
// loaded image.
struct UPDATELOG {
  bool bClosing = false;
  bool bPreparedBeforeClose = false;
  int nUpdatesBeforeClose = 0;
  std::vector<int> updatesOfRow;
  std::vector<uint8_t> rowsWhenUpdated;
  std::string fault;
};

void NotePrepared(GdkPixbufLoader*, gpointer pUser) {
  UPDATELOG* pLog = static_cast<UPDATELOG*>(pUser);
  // bClosing turns true just before the close, so a signal that arrives earlier came from within a
  // write.
  pLog->bPreparedBeforeClose = !pLog->bClosing;
}

// Bytes of a row's pixels without the padding up to the rowstride, whose content means nothing and
// must stay out of copies and comparisons.
size_t PackedRow(const GdkPixbuf* pPixbuf) {
  return static_cast<size_t>(gdk_pixbuf_get_width(pPixbuf)) * gdk_pixbuf_get_n_channels(pPixbuf);
}

void NoteUpdated(GdkPixbufLoader* pLoader, int x, int y, int nWidth, int nHeight, gpointer pUser) {
  UPDATELOG* pLog = static_cast<UPDATELOG*>(pUser);
  const GdkPixbuf* pPixbuf = gdk_pixbuf_loader_get_pixbuf(pLoader);
  const int nRows = gdk_pixbuf_get_height(pPixbuf);
  if (x != 0 || nWidth != gdk_pixbuf_get_width(pPixbuf) || y < 0 || nHeight <= 0 || y + nHeight > nRows) {
    // Keeps the first fault; later ones may only follow from it.
    if (pLog->fault.empty()) {
      pLog->fault = "an update of " + std::to_string(nWidth) + " x " + std::to_string(nHeight) +
                    " at " + std::to_string(x) + ", " + std::to_string(y) + " is not whole rows";
    }
    return;
  }
  if (!pLog->bClosing) ++pLog->nUpdatesBeforeClose;
  const size_t cbRow = PackedRow(pPixbuf);
  // Sized on the first valid update, with all counts 0; the image's height stays the same, so
  // later calls change nothing here.
  pLog->updatesOfRow.resize(static_cast<size_t>(nRows));
  pLog->rowsWhenUpdated.resize(cbRow * nRows);
  for (int r = y; r < y + nHeight; ++r) {
    ++pLog->updatesOfRow[r];
    const guint8* pRow = gdk_pixbuf_read_pixels(pPixbuf) + static_cast<size_t>(r) * gdk_pixbuf_get_rowstride(pPixbuf);
    // Copies the row as it stands now, so that UpdateFault can tell if the loader wrote to it
    // after announcing it.
    std::memcpy(pLog->rowsWhenUpdated.data() + cbRow * r, pRow, cbRow);
  }
}

std::string UpdateFault(const UPDATELOG& log, const GdkPixbuf* pPixbuf) {
  if (!log.fault.empty()) return log.fault;
  const size_t cbRow = PackedRow(pPixbuf);
  for (int r = 0; r < gdk_pixbuf_get_height(pPixbuf); ++r) {
    // Without a valid update the vector is still empty, and the row counts as updated 0 times.
    const int nUpdates = static_cast<size_t>(r) < log.updatesOfRow.size() ? log.updatesOfRow[r] : 0;
    // Has to precede the comparison: a count of 1 proves that rowsWhenUpdated was sized and holds
    // this row.
    if (nUpdates != 1) return "row " + std::to_string(r) + " was updated " + std::to_string(nUpdates) + " times";
    const guint8* pRow = gdk_pixbuf_read_pixels(pPixbuf) + static_cast<size_t>(r) * gdk_pixbuf_get_rowstride(pPixbuf);
    if (std::memcmp(log.rowsWhenUpdated.data() + cbRow * r, pRow, cbRow) != 0) {
      return "row " + std::to_string(r) + " changed after its update";
    }
  }
  return "";
}

}  // namespace

// The caller owns the returned pixbuf and releases it with g_object_unref. load.cbPiece must be
// above 0, as the write loop advances by it. If no loader can be made, pSignals stays untouched.
GdkPixbuf* LoadInPieces(const std::vector<uint8_t>& bytes, const PIECEWISELOAD& load,
                        GError** ppError, PIECEWISESIGNALS* pSignals) {
  GdkPixbufLoader* pLoader = load.pszType != nullptr
                                 ? gdk_pixbuf_loader_new_with_type(load.pszType, ppError)
                                 : gdk_pixbuf_loader_new();
  if (pLoader == nullptr) {
    return nullptr;
  }
  // The handlers get pointers to this and to log, so both must outlive the last signal, which the
  // close can still emit.
  WANTEDSIZE size{load.nWidth, load.nHeight};
  if (load.nWidth > 0) {
    g_signal_connect(pLoader, "size-prepared", G_CALLBACK(AskForSize), &size);
  }
  UPDATELOG log;
  g_signal_connect(pLoader, "area-prepared", G_CALLBACK(NotePrepared), &log);
  g_signal_connect(pLoader, "area-updated", G_CALLBACK(NoteUpdated), &log);
  bool bWritten = true;
  for (size_t i = 0; i < bytes.size() && bWritten; i += load.cbPiece) {
    // The last piece may be shorter: 20 bytes in pieces of 7 go as 7, 7 and 6.
    const size_t cbPiece = std::min(load.cbPiece, bytes.size() - i);
    bWritten = gdk_pixbuf_loader_write(pLoader, bytes.data() + i, cbPiece, ppError);
  }
  // A refused write has closed the load already; close says so again.
  log.bClosing = true;
  // After a refused write *ppError is already set, and a GError must not be set twice, so the
  // close gets null and the first error stays.
  const bool bClosed = gdk_pixbuf_loader_close(pLoader, bWritten ? ppError : nullptr);
  GdkPixbuf* pPixbuf = nullptr;
  if (bWritten && bClosed && gdk_pixbuf_loader_get_pixbuf(pLoader) != nullptr) {
    // The loader owns the pixbuf it hands out; the added reference keeps it alive past the unref
    // of the loader below.
    pPixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(pLoader)));
  }
  if (pSignals != nullptr) {
    pSignals->bPreparedBeforeClose = log.bPreparedBeforeClose;
    pSignals->nUpdatesBeforeClose = log.nUpdatesBeforeClose;
    // Compared only after the close, when the pixels are final.
    pSignals->updateFault = pPixbuf != nullptr ? UpdateFault(log, pPixbuf) : "the load failed";
  }
  g_object_unref(pLoader);
  return pPixbuf;
}

PIXELS CtconvRgb(const SCRATCHDIR& scratch, const std::string& ctPath, int nWidth, int nHeight) {
  // Numbers the outputs across calls, so a second conversion in the same scratch directory does
  // not overwrite the first.
  static int nOutput = 0;
  const std::string output = scratch.Path("ctconv" + std::to_string(++nOutput) + ".ppm");
  std::vector<std::string> args;
  if (nWidth > 0) {
    // The loader averages where it shrinks, and takes the filter's scaling where it grows.
    args = {"--scale", std::to_string(nWidth) + "x" + std::to_string(nHeight), "--scale-filter", "box"};
  }
  args.insert(args.end(), {"-q", ctPath, output});
  const RUNRESULT result = RunCtconv(args);
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  // EXPECT_EQ records a failure but does not return, so a failed run has to be kept from reading
  // its output here.
  return result.nExitStatus == 0 ? ReadPnmPixels(output) : PIXELS{};
}

namespace {

// Discards the rows: HostSentence needs the import's outcome, not its pixels.
int DropRow(void*, int32_t, const uint8_t*, int32_t) { return 1; }

}  // namespace

std::string HostSentence(const std::vector<uint8_t>& bytes) {
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_IMPORT request{};
  request.nDepth = 24;  // as the loader asks
  // The import is tried only after a successful open, so the message belongs to whichever step
  // failed first.
  const bool bFine = CtHostOpenMemory(pHost, bytes.data(), bytes.size()) == CTHOST_OK &&
                     CtHostImport(pHost, &request, DropRow, nullptr) == CTHOST_OK;
  // Fetched before CtHostDestroy, while the host still exists.
  const std::string sentence = bFine ? "" : CtHostErrorMessage(pHost);
  CtHostDestroy(pHost);
  return sentence;
}

namespace {

// Returns the Exec value unparsed, or "" when the entry file or its key cannot be read.
std::string ThumbnailerCommand() {
  const char* pszData = std::getenv("XDG_DATA_HOME");
  const std::string path = std::string(pszData != nullptr ? pszData : "") + "/thumbnailers/ct.thumbnailer";
  GKeyFile* pEntry = g_key_file_new();
  std::string command;
  if (g_key_file_load_from_file(pEntry, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* pszExec = g_key_file_get_string(pEntry, "Thumbnailer Entry", "Exec", nullptr);
    command = pszExec != nullptr ? pszExec : "";
    g_free(pszExec);
  }
  g_key_file_free(pEntry);
  return command;
}

}  // namespace

std::string RunThumbnailer(const std::string& inputPath, const std::string& outputPath,
                           int nSize) {
  const std::string command = ThumbnailerCommand();
  if (command.empty()) {
    return "no Exec line in the installed ct.thumbnailer";
  }
  gchar** ppszArgs = nullptr;
  // Splits the command before the paths go in, so a path with spaces stays one argument.
  if (!g_shell_parse_argv(command.c_str(), nullptr, &ppszArgs, nullptr)) {
    return "cannot parse the Exec line: " + command;
  }
  // g_filename_to_uri takes absolute paths only, so inputPath must be one.
  gchar* pszUri = g_filename_to_uri(inputPath.c_str(), nullptr, nullptr);
  std::vector<std::string> args;
  for (gchar** ppszArg = ppszArgs; *ppszArg != nullptr; ++ppszArg) {
    const std::string arg = *ppszArg;
    // Replaces only arguments that consist of the code alone: with nSize 128, "%s" becomes "128",
    // while "--size=%s" would pass unchanged.
    args.push_back(arg == "%s" ? std::to_string(nSize) : arg == "%u" ? pszUri : arg == "%o" ? outputPath : arg);
  }
  g_free(pszUri);
  g_strfreev(ppszArgs);
  std::vector<gchar*> argv;
  // The pointers lead into the strings of args, which must neither change nor go away until the
  // spawn is over.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The sanitizers' runtimes first when the loader was built with them.
  gchar** ppszEnv = g_get_environ();
  const char* pszPreload = std::getenv("CTPIXBUF_PRELOAD");
  if (pszPreload != nullptr && *pszPreload != '\0') {
    ppszEnv = g_environ_setenv(ppszEnv, "LD_PRELOAD", pszPreload, TRUE);
    // A leak report would go to stderr, and any output there counts as a failure below.
    ppszEnv = g_environ_setenv(ppszEnv, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
  }
  gchar* pszOut = nullptr;
  gchar* pszErr = nullptr;
  gint nStatus = 0;
  GError* pError = nullptr;
  // G_SPAWN_DEFAULT does not search PATH, so the Exec line has to give the program's path.
  const bool bRan = g_spawn_sync(nullptr, argv.data(), ppszEnv, G_SPAWN_DEFAULT, nullptr, nullptr,
                                 &pszOut, &pszErr, &nStatus, &pError);
  g_strfreev(ppszEnv);
  std::string failure;
  if (!bRan) {
    failure = std::string("cannot run the thumbnailer: ") + pError->message;
    g_error_free(pError);
  } else if (!g_spawn_check_wait_status(nStatus, nullptr) || (pszErr != nullptr && *pszErr != '\0')) {
    // Reached also on exit code 0 if stderr holds text. The number is the raw wait status: on
    // Linux, exit code 1 shows as 256.
    failure = command + " ended with status " + std::to_string(nStatus) + ": " + (pszErr ? pszErr : "");
  }
  g_free(pszOut);
  g_free(pszErr);
  return failure;
}
