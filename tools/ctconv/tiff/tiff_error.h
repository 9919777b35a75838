// libtiff's failures as ctconv keeps them: every handle is opened with
// options of its own, an error handler that keeps the handle's first message
// in a TIFFMESSAGES record and a cap on any one allocation. The process-wide
// handlers, which would print, are silenced.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>

#include "tools/ctconv/command/errors.h"

struct TIFFMESSAGES {
  const char* pszName = "";  // the name the handle was opened with: messages lose it
  char szFirst[256] = "";
};

struct TIFFOPTIONSFREER {
  void operator()(TIFFOpenOptions* pOptions) const { TIFFOpenOptionsFree(pOptions); }
};
using TIFFOPTIONS = std::unique_ptr<TIFFOpenOptions, TIFFOPTIONSFREER>;

// Options for a TIFF*Ext open whose messages go to *pMessages, which must
// outlive the handle; null when there is no memory for them. No one
// allocation of libtiff's passes cbMostAllocated (0: the largest image).
TIFFOPTIONS MakeTiffOptions(TIFFMESSAGES* pMessages, uint64_t cbMostAllocated = 0);

// Keeps pszMessage as the first message unless one is kept already.
void RecordTiffMessage(TIFFMESSAGES* pMessages, const char* pszMessage);

// The code with what failed and libtiff's message in parentheses.
CTCONVSTATUS TiffFailure(int nCode, const char* pszWhat, const TIFFMESSAGES& messages);

struct TIFFCLOSER {
  void operator()(TIFF* pTiff) const { TIFFClose(pTiff); }
};
using TIFFHANDLE = std::unique_ptr<TIFF, TIFFCLOSER>;
