// TIFF handles on the input already open: libtiff reads through positioned
// reads of its stream, each handle at a cursor of its own, so that several
// handles (one a plane) share the one stream. A handle maps the file only
// when asked to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "tools/ctconv/tiff/tiff_error.h"

struct TIFFCURSOR {
  FILE* pStream = nullptr;
  uint64_t cbSize = 0;
  uint64_t nPosition = 0;
  std::mutex* pLock = nullptr;  // held for each read when handles on several threads share the stream
};

// A handle reading *pCursor's stream from its start, on directory nPage (from
// 0); null on failure, with libtiff's reason in *pMessages. The cursor and the
// messages must outlive the handle. bMapped: libtiff reads a mapping of the
// file instead (libtiff 4.5 takes uncompressed tiles whose size is not a
// multiple of 1 KiB through its RGBA interface only so).
TIFF* OpenTiffInput(TIFFCURSOR* pCursor, tdir_t nPage, TIFFMESSAGES* pMessages, bool bMapped = false);
