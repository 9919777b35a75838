/*
 * Builds a row of 8, 24 or 32-bit pixels by seeking to and reading single bytes, for files in
 * which neighbouring pixels of a row lie in different stored lines. GetGatherer picks the entry
 * point; each entry point packs its arguments into a SAMPLEWALK and hands it to the walk for its
 * depth, which fetches its bytes through ReadSample. The walks need pFilterData to hold the
 * CTINFO. A failed read ends the row at once and leaves the pixels already written in pDest.
 */
#include "import/gatherers.h"

#include "block/checked_math.h"
#include "ct/ctformat.h"
#include "import/inks.h"

namespace {

// Where the samples of one row lie: what the six arguments and the direction
// of the stored lines say.
struct SAMPLEWALK {
  FLTCLIPDATA* pData;
  int64_t nStride;
  int64_t nPadded;
  int64_t nBaseOffset;
  int64_t nLastLine;  // nWidth - 1 for a Reversed gatherer, else unused
  bool bLinesReversed;
};

SAMPLEWALK StartWalk(FLTCLIPDATA* pData, int32_t nStride, int32_t nPadded, int32_t nBaseOffset,
                     bool bLinesReversed) {
  const int64_t nLastLine = static_cast<int64_t>(pData->nWidth) - 1;
  return {pData, nStride, nPadded, nBaseOffset, nLastLine, bLinesReversed};
}

// The stored byte of output pixel i in separation s. False when it could not
// be read (or its offset is no file offset at all).
bool ReadSample(const SAMPLEWALK& walk, int64_t s, int64_t i, uint8_t* pbySample) {
  int64_t nLine = walk.bLinesReversed ? walk.nLastLine - i : i;
  // The SAMPLEWALK fields are 64-bit so that these products cannot wrap before the range check
  // below; pfnSeek takes only a 32-bit offset.
  int64_t nOffset = walk.nBaseOffset + s * walk.nPadded + nLine * walk.nStride;
  if (nOffset < 0 || !FitsInt32(nOffset)) return false;
  FLTCLIPDATA* pData = walk.pData;
  uint8_t bySample = 0;
  pData->pfnSeek(pData, static_cast<int32_t>(nOffset), 0);
  if (pData->pfnRead(pData, &bySample, 1) != 1) return false;
  *pbySample = bySample;
  return true;
}

const CTINFO* InfoOf(const FLTCLIPDATA* pData) {
  return static_cast<const CTINFO*>(pData->pFilterData);
}

int GatherGrayWalk(uint8_t* pDest, const SAMPLEWALK& walk, int32_t nCount) {
  // A file without separations has no sample to read: no ink, as the
  // row-order import shows it.
  if (InfoOf(walk.pData)->nSeparations == 0) {
    for (int32_t i = 0; i < nCount; ++i) pDest[i] = 255;
    return 1;
  }
  for (int32_t i = 0; i < nCount; ++i) {
    if (!ReadSample(walk, 0, i, &pDest[i])) return 0;
  }
  return 1;
}

// Fills one colour channel across the whole row before the next, so black is read again for each
// channel: a file with four separations costs six reads a pixel.
int GatherBgrWalk(uint8_t* pDest, const SAMPLEWALK& walk, int32_t nCount) {
  const CTINFO* pInfo = InfoOf(walk.pData);
  const uint8_t byMask = pInfo->bySeparationMask;
  const bool bBlack = (byMask & CTSEP_K) != 0;
  // Black is stored last, so its index follows from the count: 3 with all four separations, 1 with
  // cyan and black only. This relies on nSeparations matching the mask, as CheckImportRequest
  // demands.
  const int64_t nBlack = static_cast<int64_t>(pInfo->nSeparations) - 1;
  // Cyan gives red (byte 2), magenta green (1), yellow blue (0).
  static const uint8_t kChannelSeparation[3] = {CTSEP_C, CTSEP_M, CTSEP_Y};
  int64_t nSeparation = 0;  // index of the next present separation
  for (int nChannel = 0; nChannel < 3; ++nChannel) {
    const int nByte = 2 - nChannel;
    const bool bPresent = (byMask & kChannelSeparation[nChannel]) != 0;
    for (int32_t i = 0; i < nCount; ++i) {
      uint8_t byColour = 255;  // no ink
      uint8_t byBlack = 255;
      if (bPresent && !ReadSample(walk, nSeparation, i, &byColour)) return 0;
      if (bBlack && !ReadSample(walk, nBlack, i, &byBlack)) return 0;
      pDest[static_cast<int64_t>(i) * 3 + nByte] = DarkenChannel(byColour, byBlack);
    }
    // An absent separation takes no space in the file, so the index moves on only past a present
    // one: without magenta, cyan is 0 and yellow 1.
    if (bPresent) ++nSeparation;
  }
  return 1;
}

// Bytes of absent separations are left as they are, so their values are whatever the caller put in
// pDest. nBit is both the mask bit and the byte within the pixel, while nSeparation counts only
// what is stored.
int GatherCmykWalk(uint8_t* pDest, const SAMPLEWALK& walk, int32_t nCount) {
  const CTINFO* pInfo = InfoOf(walk.pData);
  int64_t nSeparation = 0;
  for (int nBit = 0; nBit < 4 && nSeparation < pInfo->nSeparations; ++nBit) {
    if ((pInfo->bySeparationMask & (1u << nBit)) == 0) continue;
    for (int32_t i = 0; i < nCount; ++i) {
      uint8_t bySample = 0;
      if (!ReadSample(walk, nSeparation, i, &bySample)) return 0;
      pDest[static_cast<int64_t>(i) * 4 + nBit] = static_cast<uint8_t>(255 - bySample);
    }
    ++nSeparation;
  }
  return 1;
}

}  // namespace

int GatherGray(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount, int32_t nPadded,
               int32_t nBaseOffset) {
  return GatherGrayWalk(pDest, StartWalk(pData, nStride, nPadded, nBaseOffset, false), nCount);
}

int GatherGrayReversed(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                       int32_t nPadded, int32_t nBaseOffset) {
  return GatherGrayWalk(pDest, StartWalk(pData, nStride, nPadded, nBaseOffset, true), nCount);
}

int GatherBgr(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount, int32_t nPadded,
              int32_t nBaseOffset) {
  return GatherBgrWalk(pDest, StartWalk(pData, nStride, nPadded, nBaseOffset, false), nCount);
}

int GatherBgrReversed(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                      int32_t nPadded, int32_t nBaseOffset) {
  return GatherBgrWalk(pDest, StartWalk(pData, nStride, nPadded, nBaseOffset, true), nCount);
}

int GatherCmyk(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount, int32_t nPadded,
               int32_t nBaseOffset) {
  return GatherCmykWalk(pDest, StartWalk(pData, nStride, nPadded, nBaseOffset, false), nCount);
}

int GatherCmykReversed(uint8_t* pDest, FLTCLIPDATA* pData, int32_t nStride, int32_t nCount,
                       int32_t nPadded, int32_t nBaseOffset) {
  return GatherCmykWalk(pDest, StartWalk(pData, nStride, nPadded, nBaseOffset, true), nCount);
}

// Only the order of lines matters here. CTSCAN_PIXELS_REVERSED has no effect, because the position
// read within each stored line comes from nBaseOffset alone.
GATHERPROC GetGatherer(int32_t nDepth, uint8_t byScanDirection) {
  const bool bLinesReversed = (byScanDirection & CTSCAN_LINES_REVERSED) != 0;
  switch (nDepth) {
    case 8:
      return bLinesReversed ? GatherGrayReversed : GatherGray;
    case 24:
      return bLinesReversed ? GatherBgrReversed : GatherBgr;
    case 32:
      return bLinesReversed ? GatherCmykReversed : GatherCmyk;
    default:
      return nullptr;
  }
}
