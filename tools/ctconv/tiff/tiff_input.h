// TIFF handles on the input already open: libtiff reads through positioned
// reads of its stream, each handle at a cursor of its own, so that several
// handles (one a plane) share the one stream. A handle holds the file in
// memory only when asked to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tools/ctconv/tiff/tiff_error.h"

struct TIFFCURSOR {
  FILE* pStream = nullptr;
  uint64_t cbSize = 0;
  uint64_t nPosition = 0;
  std::mutex* pLock = nullptr;  // held for each read when handles on several threads share the stream
  // The header as libtiff is shown it: one whose first directory is the page
  // wanted, so no handle walks the directories before it.
  uint8_t header[16] = {};
  size_t cbHeader = 0;  // 0: the file's own
  uint64_t cbMostAllocated = 0;  // libtiff's largest allocation (the budget); 0: the largest image
};

// A handle reading *pCursor's stream from its start, on the directory at
// byte nDirectory (0: the first); null on failure, with libtiff's reason in
// *pMessages. The cursor and the messages must outlive the handle. bMapped:
// libtiff reads the whole file from memory instead, a copy read at the open
// (libtiff 4.5 takes uncompressed tiles whose size is not a multiple of 1 KiB
// through its RGBA interface only so).
TIFF* OpenTiffInput(TIFFCURSOR* pCursor, uint64_t nDirectory, TIFFMESSAGES* pMessages, bool bMapped = false);

// Where each directory (page) of the TIFF in the stream starts, in order, as
// libtiff counts them: a directory whose entry count or link cannot be read,
// or that one before it links to again, ends the list. Two small reads a
// page, so a file of many pages is walked once.
bool FindTiffDirectories(FILE* pStream, uint64_t cbSize, std::vector<uint64_t>* pOffsets);

// The first entry of the directory at byte nDirectory whose values could not
// fit in a file of cbSize bytes: true with its tag, type size and count; false
// when every entry fits (or the directory cannot be read, which libtiff says).
struct TIFFENTRY {
  uint16_t nTag = 0;
  uint64_t nCount = 0;
  uint32_t cbValue = 0;  // bytes a value
};
bool FindOversizedTiffEntry(FILE* pStream, uint64_t cbSize, uint64_t nDirectory, TIFFENTRY* pEntry);
