// Import fuzzer. The input is a CT file (header and data) followed by
// IMPORT_OPTION_BYTES bytes that choose the host's request: depth, whole image,
// region or scaled destination, the scaled flags, and one fault. The harness
// drives the filter only through FilterEntry, as a host does, and checks what
// it can cheaply: every delivered row lies inside a block the filter holds,
// row numbers and widths stay in range, nothing is called after a stop, every
// error code is one the request can give, and nothing is left held.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "filter/filter_entry.h"
#include "fuzz/fuzz_binding.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_memory.h"

namespace {

constexpr size_t IMPORT_OPTION_BYTES = 8;
constexpr int CT_HEADER_BYTES = 2048;

// Bounds of the work after a successful open, so no request takes more than
// a moment; the open itself sees every header. A scaled import walks every
// line of the image, delivered or not, so one taller than this is not asked
// for; and the host refuses the row that would take the work of the rows
// taken beyond MAX_ROW_WORK: each row counts its pixels, the image width its
// line was converted or gathered across, and ROW_COST for the calls (the
// memory seam caps every buffer).
constexpr int64_t MAX_SCALED_HEIGHT = 1 << 20;
constexpr int64_t MAX_ROW_WORK = 1 << 18;
constexpr int64_t ROW_COST = 64;
// Rows or lines kept in a dense table; beyond this, in a set.
constexpr int64_t MAX_DENSE_MARKS = 1 << 16;

enum FAULT {
  FAULT_NONE,
  FAULT_SHORT_READ,      // the Nth read returns fewer bytes than it could
  FAULT_STOP_ROWS,       // the Nth pfnPutRows returns 0
  FAULT_STOP_ABORTED,    // the same after the host set nError to 14
  FAULT_ABORT,           // the Nth callback sets nError to 14 and succeeds
  FAULT_NO_MEMORY,       // the Nth allocation fails
  FAULT_HOST_GEOMETRY,   // the host changes nWidth or nHeight after the open
  FAULT_BAD_DEPTH,       // the host asks for a depth that does not exist
  FAULT_COUNT
};

enum MODE { MODE_WHOLE, MODE_REGION, MODE_SCALED, MODE_EXTREME };

// Which of nCount numbers (rows, stored lines) were seen: a table when they
// are few, a set when the image is tall.
class MARKS {
 public:
  void Reset(int64_t nCount) {
    nMarks = nCount;
    dense.assign(nCount <= MAX_DENSE_MARKS ? static_cast<size_t>(nCount) : 0, 0);
    sparse.clear();
  }
  // False when n was marked before.
  bool Mark(int64_t n) {
    if (nMarks <= MAX_DENSE_MARKS) {
      uint8_t& by = dense[static_cast<size_t>(n)];
      if (by != 0) return false;
      by = 1;
      return true;
    }
    return sparse.insert(n).second;
  }
  int64_t Count() const { return nMarks; }

 private:
  int64_t nMarks = 0;
  std::vector<uint8_t> dense;
  std::unordered_set<int64_t> sparse;
};

// What the header says, parsed here on its own so the harness can tell
// which offsets the filter may seek to.
struct FILEGEOMETRY {
  bool bValid = false;  // the fields are in range; the open may succeed
  int64_t nLines = 0;
  int64_t nPixels = 0;
  int64_t nSeparations = 0;
  int64_t nPadded = 0;
  int64_t cbLine = 0;
  bool bTransposed = false;
  uint8_t byMask = 0;
  uint8_t byScan = 0;
  bool bGrey = false;  // one separation, black: opens at depth 8
  int64_t nWidth = 0;
  int64_t nHeight = 0;
  // The coded bytes pass and every size the filter derives fits the limits
  // the README states: the open must succeed, and fail otherwise.
  bool bOpens = false;
};

struct IMPORTHOST {
  FLTCLIPDATA block;
  const uint8_t* pInput = nullptr;
  int64_t cbInput = 0;
  int64_t nPosition = 0;
  FILEGEOMETRY geometry;

  FAULT fault = FAULT_NONE;
  int nFaultAt = 0;
  int nShortBy = 0;
  int nReads = 0;
  int nPutRows = 0;
  int nCallbacks = 0;
  bool bFaultHit = false;

  // Within one import command.
  bool bInImport = false;
  bool bSeekSeen = false;  // data reads come after a seek; the header read before
  MARKS lineRead;  // row-order imports: stored lines already read
  bool bOpenFailedWithRecord = false;  // a failed record stays attached until close
  bool bStopped = false;  // pfnPutRows returned 0, or a read came back short
  bool bShortRead = false;
  bool bRowsRefused = false;
  bool bRefusedAborted = false;  // the refusal came with nError 14
  int64_t nRowWork = 0;  // pixels of the rows taken, as MAX_ROW_WORK counts them
  bool bExpectRows = false;  // the request lets the filter deliver rows
  int64_t nExpectWidth = 0;
  int64_t nExpectHeight = 0;
  int64_t nExpectDriverValue = -1;  // -1: not checked
  // The pixels each row must hold, from the format's own rules: a region's
  // left, top and bottom, or a scaled destination's size.
  bool bCheckPixels = false;
  bool bScaled = false;
  int64_t nRegionLeft = 0, nRegionTop = 0, nRegionBottom = 0;
  MARKS rowSeen;
  int64_t nRowsDelivered = 0;
  bool bAnnounced = false;
  uint64_t nTouched = 0;
};

IMPORTHOST* HostOf(FLTCLIPDATA* pData) { return static_cast<IMPORTHOST*>(pData->pUserData); }

// The CT integer rule: leading white space, an optional sign, decimal digits
// up to the first other character; the 12 bytes end the text.
bool ParseField(const uint8_t* pField, int64_t* pnValue) {
  char text[13];
  std::memcpy(text, pField, 12);
  text[12] = 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool bNegative = false;
  if (*p == '+' || *p == '-') bNegative = *p++ == '-';
  int64_t nValue = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    nValue = nValue * 10 + (*p - '0');
    if (nValue > (int64_t{1} << 40)) return false;
  }
  *pnValue = bNegative ? -nValue : nValue;
  return true;
}

FILEGEOMETRY ReadGeometry(const uint8_t* pFile, int64_t cbFile) {
  FILEGEOMETRY geometry;
  if (cbFile < CT_HEADER_BYTES) return geometry;
  if (!ParseField(pFile + 1056, &geometry.nLines) || !ParseField(pFile + 1068, &geometry.nPixels))
    return geometry;
  if (geometry.nLines <= 0 || geometry.nPixels <= 0 || geometry.nLines > INT32_MAX ||
      geometry.nPixels > INT32_MAX)
    return geometry;
  geometry.nSeparations = pFile[1025];
  geometry.nPadded = geometry.nPixels + (geometry.nPixels & 1);
  geometry.cbLine = geometry.nSeparations * geometry.nPadded;
  geometry.bTransposed = (pFile[1080] & 4) != 0;
  geometry.byMask = pFile[1027];
  geometry.byScan = pFile[1080];
  geometry.bGrey = geometry.nSeparations == 1 && (geometry.byMask & 8) != 0;
  geometry.nWidth = geometry.bTransposed ? geometry.nLines : geometry.nPixels;
  geometry.nHeight = geometry.bTransposed ? geometry.nPixels : geometry.nLines;
  geometry.bValid = true;
  const bool bCoded = pFile[80] == 'C' && pFile[81] == 'T' && pFile[1024] <= 1 &&
                      geometry.byMask <= 15 && geometry.byScan <= 7 && geometry.nSeparations <= 4 &&
                      __builtin_popcount(geometry.byMask) == geometry.nSeparations;
  // A line converted at 32 bits and a host row at 32 bits, each with a
  // spare pixel; the end of the image data; the host image at the open's
  // depth, rows raised to 4 bytes. Each operand below 2^33: no overflow.
  const int64_t cbHostRow = ((geometry.nWidth * (geometry.bGrey ? 8 : 32) + 7) / 8 + 3) / 4 * 4;
  const bool bFits = (geometry.nPadded + 1) * 4 <= INT32_MAX &&
                     (geometry.nWidth + 1) * 4 <= INT32_MAX &&
                     (geometry.cbLine == 0 || geometry.nLines <= (INT32_MAX - CT_HEADER_BYTES) / geometry.cbLine) &&
                     cbHostRow <= INT32_MAX / geometry.nHeight;
  geometry.bOpens = bCoded && bFits;
  return geometry;
}

// Counts a callback; with FAULT_ABORT the Nth one sets nError to 14.
void CountCallback(IMPORTHOST* pHost) {
  ++pHost->nCallbacks;
  if (pHost->fault == FAULT_ABORT && pHost->nCallbacks == pHost->nFaultAt) {
    pHost->block.nError = FLTERR_ABORTED;
    pHost->bFaultHit = true;
  }
}

int HostRead(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  IMPORTHOST* pHost = HostOf(pData);
  FUZZ_CHECK(!pHost->bStopped, "pfnRead after the import stopped");
  FUZZ_CHECK(cbBuffer >= 0, "pfnRead of %d bytes", cbBuffer);
  CountCallback(pHost);
  ++pHost->nReads;
  if (FuzzPointsIntoHeldBlock(pBuffer)) {
    FUZZ_CHECK(FuzzInsideHeldBlock(pBuffer, static_cast<size_t>(cbBuffer)),
               "pfnRead of %d bytes runs past the end of its buffer", cbBuffer);
  }
  if (pHost->bInImport && !pHost->bSeekSeen) {
    FUZZ_CHECK(pHost->nPosition == 0 && cbBuffer == CT_HEADER_BYTES,
               "pfnRead of %d bytes at %lld before any seek", cbBuffer,
               static_cast<long long>(pHost->nPosition));
  } else if (pHost->bInImport && pHost->geometry.bValid) {
    int64_t nEnd = CT_HEADER_BYTES + pHost->geometry.nLines * pHost->geometry.cbLine;
    FUZZ_CHECK(pHost->nPosition >= CT_HEADER_BYTES && pHost->nPosition + cbBuffer <= nEnd,
               "pfnRead of %d bytes at %lld, outside the image data [2048, %lld)", cbBuffer,
               static_cast<long long>(pHost->nPosition), static_cast<long long>(nEnd));
  }
  int64_t cbLeft = 0;
  if (pHost->nPosition >= 0 && pHost->nPosition < pHost->cbInput)
    cbLeft = pHost->cbInput - pHost->nPosition;
  int64_t cbRead = std::min<int64_t>(cbBuffer, cbLeft);
  if (pHost->fault == FAULT_SHORT_READ && pHost->nReads == pHost->nFaultAt) {
    cbRead = std::max<int64_t>(0, std::min<int64_t>(cbRead, cbBuffer - 1 - pHost->nShortBy));
    pHost->bFaultHit = true;
  }
  if (cbRead > 0) {
    std::memcpy(pBuffer, pHost->pInput + pHost->nPosition, static_cast<size_t>(cbRead));
    pHost->nPosition += cbRead;
  }
  if (cbRead < cbBuffer && pHost->bInImport) {
    pHost->bShortRead = true;
    pHost->bStopped = true;
  }
  return static_cast<int>(cbRead);
}

int HostSeek(FLTCLIPDATA* pData, int32_t nOffset, int nOrigin) {
  IMPORTHOST* pHost = HostOf(pData);
  FUZZ_CHECK(!pHost->bStopped, "pfnSeek after the import stopped");
  FUZZ_CHECK(nOrigin == 0, "pfnSeek from origin %d", nOrigin);
  FUZZ_CHECK(pHost->bInImport, "pfnSeek outside an import");
  CountCallback(pHost);
  pHost->bSeekSeen = true;
  const FILEGEOMETRY& geometry = pHost->geometry;
  if (geometry.bValid) {
    int64_t nData = static_cast<int64_t>(nOffset) - CT_HEADER_BYTES;
    int64_t cbData = geometry.nLines * geometry.cbLine;
    FUZZ_CHECK(nData >= 0 && (nData < cbData || (cbData == 0 && nData == 0)),
               "pfnSeek to %d, outside the image data", nOffset);
    if (geometry.cbLine > 0 && geometry.bTransposed) {
      FUZZ_CHECK(nData % geometry.cbLine % geometry.nPadded < geometry.nPixels,
                 "pfnSeek to %d, a pad byte", nOffset);
    } else if (geometry.cbLine > 0) {
      FUZZ_CHECK(nData % geometry.cbLine == 0, "pfnSeek to %d, not the start of a line", nOffset);
      int64_t nLine = nData / geometry.cbLine;
      if (nLine < pHost->lineRead.Count()) {
        FUZZ_CHECK(pHost->lineRead.Mark(nLine), "stored line %lld read twice",
                   static_cast<long long>(nLine));
      }
    }
  }
  pHost->nPosition = nOffset;
  return 1;
}

// The stored sample of image pixel (x, y), x from the left and y from the
// top, in the separation of index s.
uint8_t StoredSample(const IMPORTHOST* pHost, int64_t x, int64_t y, int64_t s) {
  const FILEGEOMETRY& g = pHost->geometry;
  bool bLinesReversed = (g.byScan & 1) != 0, bPixelsReversed = (g.byScan & 2) != 0;
  int64_t nLine = 0, nPosition = 0;
  if (!g.bTransposed) {
    nLine = bLinesReversed ? g.nHeight - 1 - y : y;
    nPosition = bPixelsReversed ? g.nWidth - 1 - x : x;
  } else {
    nLine = bLinesReversed ? g.nWidth - 1 - x : x;
    nPosition = bPixelsReversed ? y : g.nHeight - 1 - y;
  }
  int64_t nOffset = CT_HEADER_BYTES + nLine * g.cbLine + s * g.nPadded + nPosition;
  FUZZ_CHECK(nOffset >= CT_HEADER_BYTES && nOffset < pHost->cbInput,
             "a delivered pixel (%lld, %lld) lies beyond the input", static_cast<long long>(x),
             static_cast<long long>(y));
  return pHost->pInput[nOffset];
}

// Image pixel (x, y) in the host's layout at nDepth: grey as stored (the
// first separation), blue-green-red with ink adding up and an absent colour
// having none, or cyan-magenta-yellow-black ink.
void ReferencePixel(const IMPORTHOST* pHost, int64_t x, int64_t y, int nDepth, uint8_t* pPixel) {
  const FILEGEOMETRY& g = pHost->geometry;
  if (nDepth == 8) {
    pPixel[0] = g.nSeparations == 0 ? 255 : StoredSample(pHost, x, y, 0);
    return;
  }
  int nSample[4] = {-1, -1, -1, -1};  // by mask bit; -1 absent
  int64_t s = 0;
  for (int nBit = 0; nBit < 4; ++nBit) {
    if (g.byMask & (1 << nBit)) nSample[nBit] = StoredSample(pHost, x, y, s++);
  }
  if (nDepth == 32) {
    for (int nBit = 0; nBit < 4; ++nBit)
      pPixel[nBit] = nSample[nBit] < 0 ? 0 : static_cast<uint8_t>(255 - nSample[nBit]);
  } else {
    int nBlackInk = nSample[3] < 0 ? 0 : 255 - nSample[3];
    static const int channelBits[3] = {2, 1, 0};  // blue is yellow, green magenta, red cyan
    for (int c = 0; c < 3; ++c) {
      int nColour = nSample[channelBits[c]];
      int nInk = (nColour < 0 ? 0 : 255 - nColour) + nBlackInk;
      pPixel[c] = static_cast<uint8_t>(255 - std::min(nInk, 255));
    }
  }
}

// Source index of destination index t of nDest taken from nSource by the
// nearest-neighbour stepping: the first of each group when shrinking, the
// repeated one when enlarging.
int64_t SourceOfRow(int64_t t, int64_t nSource, int64_t nDest) {
  if (nDest < nSource) return (t * nSource + nDest - 1) / nDest;
  return ((t + 1) * nSource + nDest - 1) / nDest - 1;
}

int64_t SourceOfColumn(int64_t j, int64_t nSource, int64_t nDest) {
  return ((j + 1) * nSource + nDest - 1) / nDest - 1;
}

void CheckRowPixels(const IMPORTHOST* pHost, const uint8_t* pRow, int nRow, int nDepth) {
  const FILEGEOMETRY& g = pHost->geometry;
  int64_t y = 0;
  if (!pHost->bScaled) {
    y = pHost->nRegionBottom - nRow;
  } else {
    int64_t nDstHeight = pHost->nExpectHeight;
    // Deliveries run in file order: lines (or positions) from the first stored.
    bool bBottomFirst = g.bTransposed ? (g.byScan & 2) == 0 : (g.byScan & 1) != 0;
    int64_t t = bBottomFirst ? nRow : nDstHeight - 1 - nRow;
    int64_t nStored = SourceOfRow(t, g.nHeight, nDstHeight);
    y = bBottomFirst ? g.nHeight - 1 - nStored : nStored;
  }
  int cbPixel = nDepth / 8;
  uint8_t expected[4];
  for (int64_t i = 0; i < pHost->nExpectWidth; ++i) {
    int64_t x = pHost->bScaled ? SourceOfColumn(i, g.nWidth, pHost->nExpectWidth)
                               : pHost->nRegionLeft + i;
    ReferencePixel(pHost, x, y, nDepth, expected);
    FUZZ_CHECK(std::memcmp(expected, pRow + i * cbPixel, static_cast<size_t>(cbPixel)) == 0,
               "row %d pixel %lld is not image pixel (%lld, %lld)", nRow,
               static_cast<long long>(i), static_cast<long long>(x), static_cast<long long>(y));
  }
}

int HostPutRows(const void* pPixels, int nRow, int nReserved, int nRows, int nWidth,
                int nDriverValue, int nProgress, void* pUserData) {
  IMPORTHOST* pHost = static_cast<IMPORTHOST*>(pUserData);
  FUZZ_CHECK(!pHost->bStopped, "pfnPutRows after the import stopped");
  FUZZ_CHECK(pHost->bInImport, "pfnPutRows outside an import");
  FUZZ_CHECK(nReserved == 0, "third argument %d", nReserved);
  CountCallback(pHost);
  ++pHost->nPutRows;
  if (!pHost->bAnnounced) {
    FUZZ_CHECK(nRows == 0 && pPixels == &pHost->block, "the first call is not the announcement");
    FUZZ_CHECK(nRow == 0 && nWidth == 0 && nDriverValue == 0 && nProgress == 0,
               "announcement (row %d, width %d, %d, %d%%)", nRow, nWidth, nDriverValue, nProgress);
    pHost->bAnnounced = true;
  } else {
    FUZZ_CHECK(pHost->bExpectRows, "a row delivered for a request that cannot give one");
    FUZZ_CHECK(nRows == 1, "row count %d", nRows);
    FUZZ_CHECK(nWidth == pHost->nExpectWidth, "row width %d, expected %lld", nWidth,
               static_cast<long long>(pHost->nExpectWidth));
    FUZZ_CHECK(nRow >= 0 && nRow < pHost->nExpectHeight, "row %d of %lld", nRow,
               static_cast<long long>(pHost->nExpectHeight));
    FUZZ_CHECK(pHost->rowSeen.Mark(nRow), "row %d delivered twice", nRow);
    // The share of the rows delivered before this one, rounded.
    int64_t nShare =
        (pHost->nRowsDelivered * 200 + pHost->nExpectHeight) / (2 * pHost->nExpectHeight);
    FUZZ_CHECK(nProgress == nShare, "progress %d after %lld of %lld rows", nProgress,
               static_cast<long long>(pHost->nRowsDelivered),
               static_cast<long long>(pHost->nExpectHeight));
    ++pHost->nRowsDelivered;
    // MulDiv rounds, so the last of more than 200 rows carries 100.
    FUZZ_CHECK(nProgress >= 0 && nProgress <= 100, "progress %d", nProgress);
    if (pHost->nExpectDriverValue >= 0) {
      FUZZ_CHECK(nDriverValue == pHost->nExpectDriverValue, "sixth argument %d, expected %lld",
                 nDriverValue, static_cast<long long>(pHost->nExpectDriverValue));
    }
    size_t cbRow = static_cast<size_t>(nWidth) * static_cast<size_t>(pHost->block.nBitsPerPixel / 8);
    FUZZ_CHECK(FuzzInsideHeldBlock(pPixels, cbRow),
               "row %d of %zu bytes does not lie inside a block the filter holds", nRow, cbRow);
    pHost->nRowWork += std::max<int64_t>(pHost->geometry.nWidth, 0) + nWidth + ROW_COST;
    if (pHost->nRowWork > MAX_ROW_WORK) {
      // Enough for one input: the host stops the import, as a user would.
      pHost->bRefusedAborted = pHost->block.nError == FLTERR_ABORTED;
      pHost->bRowsRefused = true;
      pHost->bStopped = true;
      return 0;
    }
    // Every byte is read and steers a branch, so uninitialised or unowned
    // memory shows under the sanitizers.
    const uint8_t* pByte = static_cast<const uint8_t*>(pPixels);
    uint64_t nSum = 0;
    for (size_t i = 0; i < cbRow; ++i) nSum += pByte[i];
    if (nSum == 0) ++pHost->nTouched;
    if (pHost->bCheckPixels) {
      CheckRowPixels(pHost, pByte, nRow, pHost->block.nBitsPerPixel);
    }
  }
  bool bRefuse = (pHost->fault == FAULT_STOP_ROWS || pHost->fault == FAULT_STOP_ABORTED) &&
                 pHost->nPutRows == pHost->nFaultAt;
  if (bRefuse) {
    if (pHost->fault == FAULT_STOP_ABORTED) pHost->block.nError = FLTERR_ABORTED;
    pHost->bRefusedAborted = pHost->block.nError == FLTERR_ABORTED;
    pHost->bFaultHit = true;
    pHost->bRowsRefused = true;
    pHost->bStopped = true;
    return 0;
  }
  return 1;
}

int HostWrite(FLTCLIPDATA*, const void*, int, int) {
  FUZZ_CHECK(false, "pfnWrite during an import");
  return 0;
}

int HostGetRow(void*, int, int, int, int, FLTCLIPDATA*) {
  FUZZ_CHECK(false, "pfnGetRow during an import");
  return 0;
}

int32_t SignedByte(uint8_t by) { return static_cast<int8_t>(by); }

int32_t ClampToInt32(int64_t nValue) {
  return static_cast<int32_t>(std::clamp<int64_t>(nValue, INT32_MIN, INT32_MAX));
}

// Corner values for the region, where 32-bit sums overflow.
int32_t ExtremeValue(uint8_t by) {
  static const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536, -2, -1, 0, 1, 2,
                                   65535,     65536,         INT32_MAX - 1, INT32_MAX};
  return values[by % (sizeof values / sizeof values[0])];
}

// What a region import must deliver: the whole image when the rectangle is
// all zero or inverted, else the rectangle clipped to the image; (0, 0, 0, 0)
// when nothing overlaps.
void ExpectRegion(IMPORTHOST* pHost, int64_t nWidth, int64_t nHeight) {
  RECT rc = pHost->block.rcRegion;
  int64_t nLeft = rc.left, nTop = rc.top, nRight = rc.right, nBottom = rc.bottom;
  bool bZero = rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
  if (bZero || nRight < nLeft || nBottom < nTop) {
    nRight = nWidth - 1;
    nBottom = nHeight - 1;
  }
  nLeft = std::max<int64_t>(nLeft, 0);
  nTop = std::max<int64_t>(nTop, 0);
  nRight = std::min<int64_t>(nRight, nWidth - 1);
  nBottom = std::min<int64_t>(nBottom, nHeight - 1);
  if (nLeft > nRight || nTop > nBottom) nLeft = nTop = nRight = nBottom = 0;
  pHost->nExpectWidth = nRight - nLeft + 1;
  pHost->nExpectHeight = nBottom - nTop + 1;
  pHost->nRegionLeft = nLeft;
  pHost->nRegionTop = nTop;
  pHost->nRegionBottom = nBottom;
}


// Runs one import command and checks its outcome. False when the request is
// beyond the harness's bounds and was not sent.
bool RunImport(IMPORTHOST* pHost) {
  FLTCLIPDATA* pBlock = &pHost->block;
  const FILEGEOMETRY& geometry = pHost->geometry;
  int nDepth = pBlock->nBitsPerPixel;
  bool bOpened = pBlock->pFilterData != nullptr;
  int64_t nWidth = geometry.nWidth, nHeight = geometry.nHeight;
  // An import that opens the file itself takes the depth the open sets.
  bool bDepthValid = !bOpened || nDepth == 8 || nDepth == 24 || nDepth == 32;

  bool bScaled = (pBlock->dwFlags & FLTF_SCALED_IMPORT_MASK) != 0;
  if (bScaled && geometry.bValid && nHeight > MAX_SCALED_HEIGHT) return false;
  pHost->nExpectDriverValue = -1;
  bool bDstInvalid = false;
  if (bScaled) {
    int64_t nDstWidth = int64_t{pBlock->rcRegion.right} - pBlock->rcRegion.left + 1;
    int64_t nDstHeight = int64_t{pBlock->rcRegion.bottom} - pBlock->rcRegion.top + 1;
    // An import that opens the file itself takes the depth the header gives.
    int nDepthUsed = bOpened ? nDepth : geometry.bGrey ? 8 : 32;
    // A destination of no pixels, beyond 32 bits, or whose row of one spare
    // pixel more is beyond 32-bit sizes must fail before any row, so it
    // costs nothing and passes the bounds.
    bool bDstValid = nDstWidth >= 1 && nDstHeight >= 1 && nDstWidth <= INT32_MAX &&
                     nDstHeight <= INT32_MAX &&
                     !(bDepthValid && (nDstWidth + 1) * nDepthUsed / 8 > INT32_MAX);
    pHost->bExpectRows = bDstValid;
    bDstInvalid = !bDstValid;
    pHost->nExpectWidth = nDstWidth;
    pHost->nExpectHeight = nDstHeight;
    if (bDstValid && geometry.bTransposed) {
      pHost->nExpectDriverValue = geometry.cbLine;
    } else if (bDstValid && bDepthValid) {
      pHost->nExpectDriverValue = (nDstWidth + 1) * nDepthUsed / 8;
    }
  } else {
    ExpectRegion(pHost, nWidth, nHeight);
    pHost->bExpectRows = true;
    pHost->nExpectDriverValue = geometry.bTransposed ? geometry.cbLine : geometry.nPadded;
  }
  if (!bDepthValid || !geometry.bValid || pHost->bOpenFailedWithRecord) pHost->bExpectRows = false;
  pHost->bScaled = bScaled;
  pHost->bCheckPixels = pHost->bExpectRows;
  pHost->rowSeen.Reset(pHost->bExpectRows ? pHost->nExpectHeight : 0);
  pHost->nRowWork = 0;
  pHost->nRowsDelivered = 0;
  pHost->bAnnounced = false;
  pHost->bStopped = false;
  pHost->bShortRead = false;
  pHost->bRowsRefused = false;
  pHost->bRefusedAborted = false;
  pHost->bSeekSeen = bOpened;
  pHost->lineRead.Reset(geometry.bValid && !geometry.bTransposed ? nHeight : 0);
  RECT rcBefore = pBlock->rcRegion;

  int nHeldBefore = FuzzBlocksHeld();
  pHost->bInImport = true;
  int nResult = FilterEntry(FLTCMD_IMPORT, pBlock);
  pHost->bInImport = false;
  int nError = pBlock->nError;
  bool bAborted = pHost->fault == FAULT_ABORT && pHost->bFaultHit;

  FUZZ_CHECK(nResult == (nError == 0 ? 1 : 0), "import returned %d with nError %d", nResult,
             nError);
  FUZZ_CHECK(nError == 0 || nError == FLTERR_NOMEMORY || nError == FLTERR_READ ||
                 nError == FLTERR_CALLBACK || nError == FLTERR_UNSUPPORTED ||
                 nError == FLTERR_ABORTED,
             "import left nError %d", nError);
  if (bOpened) {
    FUZZ_CHECK(FuzzBlocksHeld() == nHeldBefore, "import holds %d blocks after it, %d before",
               FuzzBlocksHeld(), nHeldBefore);
  } else {
    FUZZ_CHECK(FuzzBlocksHeld() <= nHeldBefore + 2, "import holds %d blocks after it",
               FuzzBlocksHeld());
  }
  // rcRegion: a region import completes a missing region (all zero, or
  // inverted) and writes it back; a scaled import and a region that is
  // there leave it alone. A region one pixel wide or high may be taken either
  // way. A failed import may have stopped before or after that step.
  {
    RECT rcAfter = pBlock->rcRegion;
    RECT rcCompleted = rcBefore;
    rcCompleted.right = static_cast<int32_t>(nWidth - 1);
    rcCompleted.bottom = static_cast<int32_t>(nHeight - 1);
    bool bAllZero = rcBefore.left == 0 && rcBefore.top == 0 && rcBefore.right == 0 &&
                    rcBefore.bottom == 0;
    bool bInverted = rcBefore.right < rcBefore.left || rcBefore.bottom < rcBefore.top;
    bool bOnePixel = !bAllZero && !bInverted &&
                     (rcBefore.right == rcBefore.left || rcBefore.bottom == rcBefore.top);
    bool bUnchanged = std::memcmp(&rcAfter, &rcBefore, sizeof rcAfter) == 0;
    bool bCompleted = geometry.bValid && std::memcmp(&rcAfter, &rcCompleted, sizeof rcAfter) == 0;
    bool bMissing = !bScaled && (bAllZero || bInverted);
    bool bAllowed = bScaled                       ? bUnchanged
                    : bMissing && nResult == 1    ? bCompleted
                    : bMissing || bOnePixel       ? bUnchanged || bCompleted
                                                  : bUnchanged;
    FUZZ_CHECK(bAllowed, "rcRegion (%d, %d, %d, %d) after the import of (%d, %d, %d, %d)",
               rcAfter.left, rcAfter.top, rcAfter.right, rcAfter.bottom, rcBefore.left,
               rcBefore.top, rcBefore.right, rcBefore.bottom);
  }
  if (nResult == 1) {
    FUZZ_CHECK(pHost->bExpectRows, "an import that cannot deliver succeeded");
    FUZZ_CHECK(pHost->nRowsDelivered == pHost->nExpectHeight,
               "import succeeded after %lld of %lld rows",
               static_cast<long long>(pHost->nRowsDelivered),
               static_cast<long long>(pHost->nExpectHeight));
    FUZZ_CHECK(!pHost->bShortRead, "import succeeded after a short read");
  }
  if (!bDepthValid && bOpened) {
    FUZZ_CHECK(nError == FLTERR_UNSUPPORTED || nError == FLTERR_ABORTED ||
                   (nError == FLTERR_CALLBACK && pHost->bRowsRefused),
               "depth %d gave nError %d", nDepth, nError);
  }
  if (bDstInvalid && bDepthValid && bOpened) {
    FUZZ_CHECK(nError == FLTERR_UNSUPPORTED || nError == FLTERR_NOMEMORY ||
                   nError == FLTERR_ABORTED || (nError == FLTERR_CALLBACK && pHost->bRowsRefused),
               "destination %lld x %lld gave nError %d",
               static_cast<long long>(pHost->nExpectWidth),
               static_cast<long long>(pHost->nExpectHeight), nError);
  }
  if (pHost->bShortRead && nError != FLTERR_ABORTED && bOpened) {
    FUZZ_CHECK(nError == FLTERR_READ, "a short read gave nError %d", nError);
  }
  if (pHost->bRowsRefused) {
    FUZZ_CHECK(nError == (pHost->bRefusedAborted ? FLTERR_ABORTED : FLTERR_CALLBACK) ||
                   nError == FLTERR_ABORTED,
               "a refused row gave nError %d", nError);
  }
  if (bAborted) {
    // The filter never clears the host's code, nor puts FLTERR_CALLBACK over it;
    // a failed read or allocation may.
    FUZZ_CHECK(nResult == 0 && nError != FLTERR_CALLBACK, "after the host's abort: %d, nError %d",
               nResult, nError);
  }
  if (nError == FLTERR_NOMEMORY) {
    FUZZ_CHECK(FuzzAllocationFailed() || bDstInvalid,
               "FLTERR_NOMEMORY with no allocation failed");
  }
  if (pHost->bOpenFailedWithRecord) {
    FUZZ_CHECK(nError == FLTERR_UNSUPPORTED, "import after a failed open: nError %d", nError);
  }
  return true;
}

// Opens the file and checks what the open left. True when it succeeded.
bool RunOpen(IMPORTHOST* pHost, bool bSecondOpen) {
  FLTCLIPDATA* pBlock = &pHost->block;
  bool bOpened = false;
  int nResult = FilterEntry(FLTCMD_OPEN, pBlock);
  int nError = pBlock->nError;
  bool bAborted = pHost->fault == FAULT_ABORT && pHost->bFaultHit;
  FUZZ_CHECK(nResult == (nError == 0 ? 1 : 0) || (bAborted && nError == FLTERR_ABORTED),
             "open returned %d with nError %d", nResult, nError);
  FUZZ_CHECK(nError == 0 || nError == FLTERR_NOMEMORY || nError == FLTERR_BADFORMAT ||
                 nError == FLTERR_UNSUPPORTED || nError == FLTERR_ABORTED,
             "open left nError %d", nError);
  const bool bFaultInOpen = pHost->fault == FAULT_NO_MEMORY || pHost->fault == FAULT_ABORT ||
                           pHost->fault == FAULT_SHORT_READ;
  if (!bFaultInOpen && pHost->cbInput >= CT_HEADER_BYTES) {
    FUZZ_CHECK(nResult == (pHost->geometry.bOpens ? 1 : 0),
               "open returned %d for %lld lines of %lld pixels, %lld separations, scan %d",
               nResult, static_cast<long long>(pHost->geometry.nLines),
               static_cast<long long>(pHost->geometry.nPixels),
               static_cast<long long>(pHost->geometry.nSeparations), pHost->geometry.byScan);
  }
  if (nResult == 1) {
    FUZZ_CHECK(pHost->geometry.bValid, "a header with fields out of range opened");
    FUZZ_CHECK(pBlock->nWidth == pHost->geometry.nWidth && pBlock->nHeight == pHost->geometry.nHeight,
               "opened as %d x %d, the header says %lld x %lld", pBlock->nWidth,
               pBlock->nHeight, static_cast<long long>(pHost->geometry.nWidth),
               static_cast<long long>(pHost->geometry.nHeight));
    FUZZ_CHECK(pBlock->nBitsPerPixel == 8 || pBlock->nBitsPerPixel == 32, "opened at depth %d",
               pBlock->nBitsPerPixel);
    FUZZ_CHECK((pBlock->dwFlags & FLTF_OPENED) != 0, "opened without FLTF_OPENED");
    bOpened = true;
  }
  pHost->bOpenFailedWithRecord = nResult == 0 && pBlock->pFilterData != nullptr;
  if (bSecondOpen) {
    int nAgain = FilterEntry(FLTCMD_OPEN, pBlock);
    if (pHost->fault != FAULT_NO_MEMORY && pHost->fault != FAULT_ABORT &&
        pHost->fault != FAULT_SHORT_READ)
      FUZZ_CHECK(nAgain == nResult, "a second open returned %d, the first %d", nAgain, nResult);
    if (pHost->bOpenFailedWithRecord)
      FUZZ_CHECK(nAgain == 0, "a second open after a failed one succeeded");
  }
  return bOpened;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzBinding();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  uint8_t options[IMPORT_OPTION_BYTES] = {};
  size_t cbFile = cbData;
  if (cbData >= IMPORT_OPTION_BYTES) {
    cbFile = cbData - IMPORT_OPTION_BYTES;
    std::memcpy(options, pData + cbFile, IMPORT_OPTION_BYTES);
  }
  FUZZ_CHECK(FuzzBlocksHeld() == 0, "%d blocks held before the input", FuzzBlocksHeld());

  IMPORTHOST host;
  std::memset(&host.block, 0, sizeof host.block);
  host.block.pUserData = &host;
  host.block.pfnWrite = HostWrite;
  host.block.pfnGetRow = HostGetRow;
  host.block.pfnSeek = HostSeek;
  host.block.pfnRead = HostRead;
  host.block.pfnPutRows = HostPutRows;
  host.pInput = pData;
  host.cbInput = static_cast<int64_t>(cbFile);
  host.geometry = ReadGeometry(pData, host.cbInput);

  int nDepthChoice = options[0] & 3;
  MODE mode = static_cast<MODE>((options[0] >> 2) & 3);
  int nScaledFlags = (options[0] >> 4) & 3;
  bool bSkipOpen = (options[0] & 0x40) != 0;
  bool bTwice = (options[0] & 0x80) != 0;
  host.fault = static_cast<FAULT>(options[5] % FAULT_COUNT);
  host.nFaultAt = 1 + options[6];
  host.nShortBy = options[7] & 0x0f;
  bool bSecondOpen = (options[7] & 0x10) != 0;
  bool bSecondImport = (options[7] & 0x20) != 0;
  bool bFromFarCorner = (options[7] & 0x40) != 0;

  if (host.fault == FAULT_NO_MEMORY) FuzzFailAllocationAt(host.nFaultAt);

  FLTCLIPDATA* pBlock = &host.block;
  bool bOpened = !bSkipOpen && RunOpen(&host, bSecondOpen);

  // The host's request.
  static const int depths[] = {0, 8, 24, 32};
  if (nDepthChoice != 0) pBlock->nBitsPerPixel = depths[nDepthChoice];
  if (host.fault == FAULT_BAD_DEPTH) {
    static const int badDepths[] = {0, 1, 4, 16, 31, 48, 64, -8, -32, INT32_MAX};
    pBlock->nBitsPerPixel = badDepths[options[6] % (sizeof badDepths / sizeof badDepths[0])];
  }
  if (host.fault == FAULT_HOST_GEOMETRY && bOpened) {
    static const int32_t deltas[] = {1, -1, 2, INT32_MAX / 2, INT32_MIN / 2};
    int32_t nDelta = deltas[options[6] % 5];
    if (options[6] & 0x80)
      pBlock->nWidth = static_cast<int32_t>(static_cast<uint32_t>(pBlock->nWidth) + nDelta);
    else
      pBlock->nHeight = static_cast<int32_t>(static_cast<uint32_t>(pBlock->nHeight) + nDelta);
  }
  static const uint32_t scaledFlags[] = {FLTF_SCALED_PLACE, FLTF_SCALED_PLACE, FLTF_SCALED_PREVIEW,
                                         FLTF_SCALED_IMPORT_MASK};
  switch (mode) {
    case MODE_WHOLE:
      break;
    case MODE_REGION:
      if (bFromFarCorner) {
        // Counted back from the image's right and bottom edges, where the
        // offsets of a large file come near 2^31.
        const int64_t nRight = host.geometry.nWidth - 1, nBottom = host.geometry.nHeight - 1;
        pBlock->rcRegion = {ClampToInt32(nRight - options[1]), ClampToInt32(nBottom - options[2]),
                            ClampToInt32(nRight - options[3]), ClampToInt32(nBottom - options[4])};
      } else {
        pBlock->rcRegion = {SignedByte(options[1]), SignedByte(options[2]),
                            SignedByte(options[3]), SignedByte(options[4])};
      }
      break;
    case MODE_SCALED: {
      int32_t nLeft = SignedByte(options[1]), nTop = SignedByte(options[2]);
      pBlock->rcRegion = {nLeft, nTop, nLeft + options[3] % 96, nTop + options[4] % 96};
      pBlock->dwFlags |= scaledFlags[nScaledFlags];
      break;
    }
    case MODE_EXTREME:
      pBlock->rcRegion = {ExtremeValue(options[1]), ExtremeValue(options[2]),
                          ExtremeValue(options[3]), ExtremeValue(options[4])};
      if (nScaledFlags != 0) pBlock->dwFlags |= scaledFlags[nScaledFlags];
      break;
  }
  if (host.fault == FAULT_HOST_GEOMETRY && bOpened) {
    // The geometry check has to refuse before anything is read.
    int nHeld = FuzzBlocksHeld();
    host.bInImport = true;
    host.bExpectRows = false;
    host.bAnnounced = false;
    int nResult = FilterEntry(FLTCMD_IMPORT, pBlock);
    host.bInImport = false;
    FUZZ_CHECK(nResult == 0 && (pBlock->nError == FLTERR_UNSUPPORTED ||
                                pBlock->nError == FLTERR_ABORTED ||
                                (pBlock->nError == FLTERR_CALLBACK && host.bRowsRefused)),
               "import after the host changed the size: %d, nError %d", nResult, pBlock->nError);
    FUZZ_CHECK(FuzzBlocksHeld() == nHeld, "blocks left after a refused import");
  } else if (!RunImport(&host)) {
    // Beyond the bounds of the import: the open still sees the header.
    if (bSkipOpen) RunOpen(&host, false);
  } else if (bTwice || bSecondImport) {
    RunImport(&host);
  }

  FUZZ_CHECK(FilterEntry(FLTCMD_CLOSE, pBlock) == 1, "close failed");
  FUZZ_CHECK(pBlock->pFilterData == nullptr && pBlock->pPalette == nullptr,
             "close left the record or the palette attached");
  FUZZ_CHECK(pBlock->GetCompressionType() == nullptr, "close left the text set");
  FUZZ_CHECK(FuzzBlocksHeld() == 0, "%d blocks held after close", FuzzBlocksHeld());
  FuzzFailAllocationAt(0);
  return 0;
}
