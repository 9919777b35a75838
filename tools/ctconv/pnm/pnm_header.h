// The header of a Netpbm file (PBM, PGM and PPM, binary P4, P5, P6 and plain
// P1, P2, P3; PAM, P7) from its first bytes, with the pixel layout it describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/image/image.h"

struct PNMHEADER {
  uint32_t nWidth = 0, nHeight = 0, nDepth = 0, nMax = 0;
  std::string tupleType;
  bool bPlain = false;       // samples as decimal text
  bool bBilevel = false;     // PBM: one bit a pixel, 1 black (binary: 8 a byte, rows whole bytes)
  PIXELKIND kind = PIXELKIND::GREY;
  bool bAlpha = false;       // one alpha sample after the colour ones
  uint64_t cbHeader = 0;     // where the samples start
  bool bReachedEnd = false;  // the parse ran into the end of the bytes: more may read otherwise
};

// The header at the start of the bytes, checked: a size, a maximum value, and
// a tuple type or depth ctconv can take.
CTCONVSTATUS ParsePnmHeader(const uint8_t* pBytes, size_t cbBytes, PNMHEADER* pHeader);
