// The export plan: every check of the host image an export makes, and every
// size it needs, worked out before anything is written.
#pragma once

#include <cstdint>

#include "block/fltclipdata.h"
#include "export/packers.h"

// What one export needs, every size checked to fit a signed 32-bit value.
struct EXPORTPLAN {
  int32_t cbLine;        // bytes of one stored line and of every row's pfnWrite
  int32_t cbLineBuffer;  // cbLine + 1: the last byte is never written or sent
  int32_t cbRow;         // bytes of one host row as pfnGetRow delivers it
  PACKLINEPROC pfnPack;
  bool bLevels;  // 8-bit lines go through abyLevels: the palette is not the ramp
  uint8_t abyLevels[FLT_PALETTE_ENTRIES];  // index to grey level
};

// Fills the plan for the block's image: 1, or 0 with nError set. Refused, in
// this order: an 8-bit image without a grey palette (FLTERR_BADFORMAT); a
// depth other than 8, 24 or 32 or a negative size (FLTERR_UNSUPPORTED); a
// line or row too long for the host's 32-bit counts (FLTERR_NOMEMORY).
int PlanCtExport(FLTCLIPDATA* pData, EXPORTPLAN* pPlan);
