// What the loader's tests need around gdk-pixbuf: pixbufs as comparable
// pixels, loads in pieces, ctconv's import for reference, the host library's
// own sentence for a damaged file, and the installed thumbnailer entry run.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/test_images.h"

// RGB samples, rows from the top; alpha, if any, dropped.
PIXELS PixelsOfPixbuf(const GdkPixbuf* pPixbuf);

// A load through a GdkPixbufLoader fed cbPiece bytes at a time. The loader
// chooses the format itself unless pszType names it; nWidth > 0 asks for that
// size (gdk_pixbuf_loader_set_size). Null on failure, with *ppError.
struct PIECEWISELOAD {
  size_t cbPiece = 7;
  const char* pszType = nullptr;
  int nWidth = 0;
  int nHeight = 0;
};
// What the loader's signals said during such a load, when asked for.
struct PIECEWISESIGNALS {
  bool bPreparedBeforeClose = false;  // area-prepared came in a write
  int nUpdatesBeforeClose = 0;        // area-updated came in a write
  // "" when area-updated told every row once, whole, holding by then the
  // pixels it ends with; else the first thing wrong.
  std::string updateFault;
};
GdkPixbuf* LoadInPieces(const std::vector<uint8_t>& bytes, const PIECEWISELOAD& load,
                        GError** ppError, PIECEWISESIGNALS* pSignals = nullptr);

// ctconv's import of a CT file as RGB (a PPM), scaled when nWidth > 0.
PIXELS CtconvRgb(const SCRATCHDIR& scratch, const std::string& ctPath, int nWidth = 0,
                 int nHeight = 0);

// The host library's sentence for these bytes as a file: why its open or
// import fails; "" when it does not.
std::string HostSentence(const std::vector<uint8_t>& bytes);

// The installed .thumbnailer entry's command for input and output, run at
// nSize; "" on success, else what it printed and how it ended.
std::string RunThumbnailer(const std::string& inputPath, const std::string& outputPath,
                           int nSize);
