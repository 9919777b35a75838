// Taking and reading the raw stored line of the row-order drivers.
#pragma once

#include <cstdint>

#include "block/fltclipdata.h"
#include "ct/ctformat.h"
#include "import/line_buffers.h"

// The raw line buffer: cbLine bytes, and never fewer than one separation, so
// an 8-bit converter always has its first separation to read. A file without
// separations reads as stored 255 (no ink) there. Null when the allocation
// failed, with FLTERR_NOMEMORY stored.
uint8_t* TakeRawLine(FLTCLIPDATA* pData, const CTINFO* pInfo, LINEBUFFERS* pBuffers);

// Seeks to stored line nLine (file order) and reads its cbLine bytes. 1, or 0
// with FLTERR_READ stored when pfnRead returns another count.
int ReadStoredLine(FLTCLIPDATA* pData, const CTINFO* pInfo, int32_t nLine, uint8_t* pRaw);
