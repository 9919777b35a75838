// Export fuzzer. The last EXPORT_OPTION_BYTES bytes of the input choose the
// image's depth, size, palette, name, resolutions and one fault; the bytes
// before them give the palette's grey levels, the name and the pixels. The
// harness exports through FilterEntry, then opens and imports what was
// written and checks that the pixels come back unchanged: CMYK and BGR
// exactly, grey as the palette's levels.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "block/memory.h"
#include "filter/filter_entry.h"
#include "fuzz/fuzz_binding.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_memory.h"

namespace {

// An input shorter than this leaves every option at zero: depth 8, the ramp palette, a 0 x 0
// image, no name and no fault. The whole input then counts as the body.
constexpr size_t EXPORT_OPTION_BYTES = 8;
constexpr int CT_HEADER_BYTES = 2048;
constexpr int MAX_SIDE = 255;  // pixels; the harness's bound on each side

// options[3] % FAULT_COUNT picks the value, so FAULT_COUNT has to stay last. A counted fault whose
// N is never reached has no effect, and the export is then judged as if no fault had been chosen.
enum FAULT {
  FAULT_NONE,
  FAULT_WRITE_FAILS,     // the Nth pfnWrite returns 0
  FAULT_WRITE_ABORTED,   // the same after the host set nError to 14
  FAULT_ABORT,           // the Nth callback sets nError to 14 and succeeds
  FAULT_NO_MEMORY,       // the Nth allocation fails
  FAULT_BAD_SIZE,        // a negative width or height
  FAULT_HUGE_WIDTH,      // a width whose stored line does not fit 32 bits
  FAULT_COUNT
};

// The order matches the two bits cast from options[0], so all four values of those bits are in
// use. PALETTE_GREY and PALETTE_NOT_GREY both take their levels from the body; the second then
// alters one entry.
enum PALETTE { PALETTE_RAMP, PALETTE_GREY, PALETTE_NOT_GREY, PALETTE_NONE };

// The state behind one export. The callbacks reach it through block.pUserData, which points back
// at this same object, so it must not be copied or moved while the block is in use.
struct EXPORTHOST {
  FLTCLIPDATA block;
  int nWidth = 0;
  int nHeight = 0;
  int nDepth = 0;
  int cbHostRow = 0;  // what pfnGetRow fills: a row padded to 4 bytes
  std::vector<uint8_t> pixels;  // host rows bottom-up, cbHostRow bytes each
  std::vector<uint8_t> output;
  FAULT fault = FAULT_NONE;
  // Counts from 1. Depending on the fault it counts writes, all callbacks or allocations.
  int nFaultAt = 0;
  int nWrites = 0;
  int nCallbacks = 0;
  int nRowsFetched = 0;
  // Set by the callbacks only. A failed allocation does not show here; FuzzAllocationFailed
  // reports that one.
  bool bFaultHit = false;
  // Set when a write returns 0. From then on a further write or row fetch aborts the run.
  bool bStopped = false;
};

// The host of the round trip's import.
struct READBACKHOST {
  FLTCLIPDATA block;
  // Borrowed from the EXPORTHOST, whose output must stay unchanged while the read back runs.
  const std::vector<uint8_t>* pInput = nullptr;
  int64_t nPosition = 0;
  int nDepth = 0;
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> rows;  // delivered rows bottom-up, nWidth pixels each
  std::vector<uint8_t> rowSeen;
  bool bAnnounced = false;
};

EXPORTHOST* ExportHostOf(FLTCLIPDATA* pData) {
  return static_cast<EXPORTHOST*>(pData->pUserData);
}

// Writes and row fetches share this count. The header write is callback 1, the first fetch 2 and
// the first line write 3, so a full export of h rows makes 2h + 1 callbacks and a larger nFaultAt
// never fires.
void CountCallback(EXPORTHOST* pHost) {
  ++pHost->nCallbacks;
  if (pHost->fault == FAULT_ABORT && pHost->nCallbacks == pHost->nFaultAt) {
    pHost->block.nError = FLTERR_ABORTED;
    pHost->bFaultHit = true;
  }
}

// Pads each separation to an even length, with one separation at depth 8 and four at the others.
// Width 5 gives 6 bytes at depth 8 and 24 at depth 24 or 32. The sum is done in 64 bits so a width
// near INT32_MAX does not overflow.
int64_t StoredLineBytes(int nWidth, int nDepth) {
  int64_t nPadded = int64_t{nWidth} + (nWidth & 1);
  return nDepth == 8 ? nPadded : 4 * nPadded;
}

// Checks the call first and applies the fault last, so a write chosen to fail is still checked in
// full. Accepted bytes are appended to output, which the later checks and the read back use.
int HostWrite(FLTCLIPDATA* pData, const void* pBytes, int cbBytes, int nProgress) {
  EXPORTHOST* pHost = ExportHostOf(pData);
  FUZZ_CHECK(!pHost->bStopped, "pfnWrite after a write failed");
  CountCallback(pHost);
  ++pHost->nWrites;
  if (pHost->nWrites == 1) {
    FUZZ_CHECK(cbBytes == CT_HEADER_BYTES && nProgress == 0, "header write of %d bytes, %d%%",
               cbBytes, nProgress);
  } else {
    FUZZ_CHECK(cbBytes == StoredLineBytes(pHost->nWidth, pHost->nDepth),
               "line write of %d bytes for width %d", cbBytes, pHost->nWidth);
    // The header is write 1, so nWrites - 1 is the number of the line being written. Equality
    // forces strict alternation: fetch a row, write its line, fetch the next.
    FUZZ_CHECK(pHost->nWrites - 1 == pHost->nRowsFetched, "line %d written after %d rows fetched",
               pHost->nWrites - 1, pHost->nRowsFetched);
    // The share of the rows written before this one, rounded; the last of
    // more than 200 rows carries 100.
    int64_t nBefore = pHost->nWrites - 2;
    // Adding half the divisor rounds to nearest. With 3 rows the lines carry (0 + 3) / 6 = 0, (200
    // + 3) / 6 = 33 and (400 + 3) / 6 = 67.
    int64_t nShare = (nBefore * 200 + pHost->nHeight) / (2 * int64_t{pHost->nHeight});
    FUZZ_CHECK(nProgress == nShare, "progress %d after %lld of %d rows", nProgress,
               static_cast<long long>(nBefore), pHost->nHeight);
    // This has to come before the pad check below, which reads through the pointer.
    FUZZ_CHECK(FuzzInsideHeldBlock(pBytes, static_cast<size_t>(cbBytes)),
               "line of %d bytes does not lie inside a block the filter holds", cbBytes);
    // An odd width leaves one pad byte at the end of every separation, written as 0.
    if ((pHost->nWidth & 1) != 0) {
      const uint8_t* pLine = static_cast<const uint8_t*>(pBytes);
      int64_t nPadded = int64_t{pHost->nWidth} + 1;
      // The first pad byte sits at index nWidth and the next ones nPadded apart. Width 5 in colour
      // gives a 24-byte line with pads at 5, 11, 17 and 23.
      for (int64_t nPad = pHost->nWidth; nPad < cbBytes; nPad += nPadded)
        FUZZ_CHECK(pLine[nPad] == 0, "pad byte %lld of line %lld is %u",
                   static_cast<long long>(nPad), static_cast<long long>(nBefore), pLine[nPad]);
    }
  }
  bool bFail = (pHost->fault == FAULT_WRITE_FAILS || pHost->fault == FAULT_WRITE_ABORTED) &&
               pHost->nWrites == pHost->nFaultAt;
  if (bFail) {
    // The code is set before the 0 is returned, so the caller can check that the filter keeps it
    // and does not report FLTERR_CALLBACK instead.
    if (pHost->fault == FAULT_WRITE_ABORTED) pHost->block.nError = FLTERR_ABORTED;
    pHost->bFaultHit = true;
    pHost->bStopped = true;
    return 0;
  }
  const uint8_t* pFirst = static_cast<const uint8_t*>(pBytes);
  pHost->output.insert(pHost->output.end(), pFirst, pFirst + cbBytes);
  return 1;
}

// Serves rows from the highest number down to 0, because pixels is stored bottom-up while the
// file's rows run from the top. An image 3 rows high must be fetched as rows 2, 1, 0.
int HostGetRow(void* pBuffer, int nReserved1, int nRow, int nWidth, int nRows,
               FLTCLIPDATA* pData) {
  EXPORTHOST* pHost = ExportHostOf(pData);
  FUZZ_CHECK(!pHost->bStopped, "pfnGetRow after a write failed");
  FUZZ_CHECK(pHost->nWrites >= 1, "pfnGetRow before the header was written");
  CountCallback(pHost);
  FUZZ_CHECK(nReserved1 == 0 && nRows == 1 && nWidth == pHost->nWidth,
             "pfnGetRow(%d, %d, width %d, %d)", nReserved1, nRow, nWidth, nRows);
  int nExpectRow = pHost->nHeight - 1 - pHost->nRowsFetched;
  FUZZ_CHECK(nRow == nExpectRow, "row %d fetched, expected %d", nRow, nExpectRow);
  // Holds for the first fetch too: no rows fetched and one write, the header.
  FUZZ_CHECK(pHost->nRowsFetched == pHost->nWrites - 1, "row fetched before the last was written");
  FUZZ_CHECK(FuzzInsideHeldBlock(pBuffer, static_cast<size_t>(pHost->cbHostRow)),
             "row buffer smaller than the %d bytes of a host row", pHost->cbHostRow);
  // Zero for an image of width 0 as well as for a request that must be refused. The fetch is
  // counted even when nothing is copied, so the checks on nRowsFetched still see it.
  if (pHost->cbHostRow > 0) {
    std::memcpy(pBuffer, pHost->pixels.data() + static_cast<size_t>(nRow) * pHost->cbHostRow,
                static_cast<size_t>(pHost->cbHostRow));
  }
  ++pHost->nRowsFetched;
  return 1;
}

// This and the next two stand in for the callbacks an export has no use for, so a stray call ends
// the run with a message.
int UnexpectedSeek(FLTCLIPDATA*, int32_t, int) {
  FUZZ_CHECK(false, "pfnSeek during an export");
  return 0;
}

int UnexpectedRead(FLTCLIPDATA*, void*, int) {
  FUZZ_CHECK(false, "pfnRead during an export");
  return 0;
}

int UnexpectedPutRows(const void*, int, int, int, int, int, int, void*) {
  FUZZ_CHECK(false, "pfnPutRows during an export");
  return 0;
}

READBACKHOST* ReadbackHostOf(FLTCLIPDATA* pData) {
  return static_cast<READBACKHOST*>(pData->pUserData);
}

// Reads past the end come back short, and a position outside the file gives 0 bytes. The clamp
// also turns a negative cbBuffer into 0.
int ReadbackRead(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  READBACKHOST* pHost = ReadbackHostOf(pData);
  int64_t cbInput = static_cast<int64_t>(pHost->pInput->size());
  int64_t cbLeft = pHost->nPosition >= 0 && pHost->nPosition < cbInput ? cbInput - pHost->nPosition : 0;
  int64_t cbRead = std::clamp<int64_t>(cbBuffer, 0, cbLeft);
  if (cbRead > 0) {
    std::memcpy(pBuffer, pHost->pInput->data() + pHost->nPosition, static_cast<size_t>(cbRead));
    pHost->nPosition += cbRead;
  }
  return static_cast<int>(cbRead);
}

// Takes the offset as absolute whatever the origin. A bad offset is accepted here and shows up as
// a read of 0 bytes.
int ReadbackSeek(FLTCLIPDATA* pData, int32_t nOffset, int) {
  ReadbackHostOf(pData)->nPosition = nOffset;
  return 1;
}

int ReadbackPutRows(const void* pPixels, int nRow, int, int nRows, int nWidth, int, int,
                    void* pUserData) {
  READBACKHOST* pHost = static_cast<READBACKHOST*>(pUserData);
  // The first call of an import announces it and carries no row, so its arguments are not checked
  // or read.
  if (!pHost->bAnnounced) {
    pHost->bAnnounced = true;
    return 1;
  }
  // These bounds must hold before nRow indexes rowSeen and rows below.
  FUZZ_CHECK(nRows == 1 && nWidth == pHost->nWidth && nRow >= 0 && nRow < pHost->nHeight,
             "read back row %d of width %d", nRow, nWidth);
  FUZZ_CHECK(pHost->rowSeen[static_cast<size_t>(nRow)] == 0, "row %d read back twice", nRow);
  pHost->rowSeen[static_cast<size_t>(nRow)] = 1;
  // Rows are kept packed, without the padding to 4 bytes that the exported rows have, so the two
  // images differ in stride.
  size_t cbRow = static_cast<size_t>(nWidth) * static_cast<size_t>(pHost->nDepth / 8);
  std::memcpy(pHost->rows.data() + static_cast<size_t>(nRow) * cbRow, pPixels, cbRow);
  return 1;
}

int ReadbackWrite(FLTCLIPDATA*, const void*, int, int) { return 0; }
int ReadbackGetRow(void*, int, int, int, int, FLTCLIPDATA*) { return 0; }

// A selector below 0x80, or a body under 4 bytes, picks from the table; otherwise 4 body bytes are
// used as they lie. The modulus keeps the read inside the body: with 10 bytes, selector 0x80 gives
// offset 128 % 7 = 2, and the highest offset, 6, ends at byte 9. Testing cbData first keeps cbData
// - 3 above zero.
int32_t PickResolution(uint8_t by, const uint8_t* pData, size_t cbData) {
  static const int32_t values[] = {2834645, 0,       -1,        1,         1000, 3937,
                                   11811024, 2834646, 1 << 30,  INT32_MAX, INT32_MIN};
  constexpr size_t nValues = sizeof values / sizeof values[0];
  if (by < 0x80 || cbData < 4) return values[by % nValues];
  uint32_t nBits = 0;
  std::memcpy(&nBits, pData + (by % (cbData - 3)), 4);
  return static_cast<int32_t>(nBits);
}

// The image exported and read back must agree: CMYK and BGR byte for byte,
// grey as the levels of the palette the export wrote through.
void CheckRoundTrip(const EXPORTHOST& exported, const uint8_t* pPalette, int nHeld) {
  // The read back gets a block of its own, so nothing the export left in its block can help the
  // import.
  READBACKHOST host;
  std::memset(&host.block, 0, sizeof host.block);
  host.block.pUserData = &host;
  host.block.pfnWrite = ReadbackWrite;
  host.block.pfnGetRow = ReadbackGetRow;
  host.block.pfnSeek = ReadbackSeek;
  host.block.pfnRead = ReadbackRead;
  host.block.pfnPutRows = ReadbackPutRows;
  host.pInput = &exported.output;
  FLTCLIPDATA* pBlock = &host.block;

  int nOpen = FilterEntry(FLTCMD_OPEN, pBlock);
  // An image with an empty side exports successfully but must be refused on opening. The close
  // below still runs for it.
  if (exported.nWidth == 0 || exported.nHeight == 0) {
    FUZZ_CHECK(nOpen == 0 && pBlock->nError == FLTERR_UNSUPPORTED,
               "an exported image of %d x %d opened: %d, nError %d", exported.nWidth,
               exported.nHeight, nOpen, pBlock->nError);
  } else {
    FUZZ_CHECK(nOpen == 1, "an exported image does not open: nError %d", pBlock->nError);
    FUZZ_CHECK(pBlock->nWidth == exported.nWidth && pBlock->nHeight == exported.nHeight,
               "exported %d x %d, opened %d x %d", exported.nWidth, exported.nHeight,
               pBlock->nWidth, pBlock->nHeight);
    // Depth 24 is stored as four separations like depth 32, so the file opens at 32 and the depth
    // has to be asked for again before the import.
    FUZZ_CHECK(pBlock->nBitsPerPixel == (exported.nDepth == 8 ? 8 : 32),
               "exported at depth %d, opened at %d", exported.nDepth, pBlock->nBitsPerPixel);
    // Each axis comes back to within the eight digits of the header's sizes.
    int32_t resolutions[2][2] = {{exported.block.nXResolution, pBlock->nXResolution},
                                 {exported.block.nYResolution, pBlock->nYResolution}};
    for (const auto& pair : resolutions) {
      // A resolution of zero or less is expected to come back as 2834645.
      int64_t nSent = pair[0] > 0 ? pair[0] : 2834645;
      // Larger values are not compared.
      if (nSent > (1 << 30)) continue;
      // One unit for rounding plus one part in ten million. For 2834645 that is about 1.28, so a
      // difference of 1 passes and 2 does not; at 1 << 30 it is about 108.
      double dSlack = static_cast<double>(nSent) * 1e-7 + 1.0;
      FUZZ_CHECK(std::fabs(static_cast<double>(pair[1] - nSent)) <= dSlack,
                 "resolution %d exported, %d read back", pair[0], pair[1]);
    }

    // ReadbackPutRows checks against these sizes and copies into these buffers, so they must be
    // set before the import starts.
    host.nDepth = exported.nDepth;
    host.nWidth = exported.nWidth;
    host.nHeight = exported.nHeight;
    int cbPixel = exported.nDepth / 8;
    host.rows.assign(static_cast<size_t>(exported.nWidth) * exported.nHeight * cbPixel, 0);
    host.rowSeen.assign(static_cast<size_t>(exported.nHeight), 0);
    // Asks for the exported depth in place of the one the open set, so that 24-bit pixels come
    // back as BGR and can be compared byte for byte.
    pBlock->nBitsPerPixel = exported.nDepth;
    int nImport = FilterEntry(FLTCMD_IMPORT, pBlock);
    FUZZ_CHECK(nImport == 1, "an exported image does not import: nError %d", pBlock->nError);
    for (int nRow = 0; nRow < exported.nHeight; ++nRow) {
      // Together with the duplicate check in ReadbackPutRows this proves each row arrived exactly
      // once.
      FUZZ_CHECK(host.rowSeen[static_cast<size_t>(nRow)] == 1, "row %d not read back", nRow);
      for (int x = 0; x < exported.nWidth; ++x) {
        for (int c = 0; c < cbPixel; ++c) {
          // The exported side steps by the padded row and the read back side by the packed one. At
          // width 5 and depth 24 those are 16 and 15 bytes.
          uint8_t bySent = exported.pixels[static_cast<size_t>(nRow) * exported.cbHostRow +
                                           static_cast<size_t>(x) * cbPixel + c];
          // The exported byte is a palette index and the file holds its level. One byte of the
          // entry is enough, because a depth 8 export succeeds only with a palette whose entries
          // have three equal bytes.
          if (exported.nDepth == 8) bySent = pPalette[3 * bySent];
          uint8_t byBack = host.rows[(static_cast<size_t>(nRow) * exported.nWidth + x) * cbPixel + c];
          FUZZ_CHECK(bySent == byBack, "row %d pixel %d byte %d: %u exported, %u read back", nRow,
                     x, c, bySent, byBack);
        }
      }
    }
  }
  FUZZ_CHECK(FilterEntry(FLTCMD_CLOSE, pBlock) == 1, "close failed");
  // nHeld covers the palette of the export, which is still attached to the other block and must
  // survive this close.
  FUZZ_CHECK(FuzzBlocksHeld() == nHeld, "%d blocks held after the read back's close, %d before",
             FuzzBlocksHeld(), nHeld);
}

}  // namespace

// libFuzzer calls this once before the first input. PrepareFuzzBinding ends the process if the
// resource module cannot be bound.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzBinding();
  return 0;
}

// Decodes the options, works out which outcome is allowed, exports, checks result, bytes and held
// blocks, then does the round trip and closes. A broken rule aborts inside FUZZ_CHECK, so the
// return value carries no verdict.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  uint8_t options[EXPORT_OPTION_BYTES] = {};
  size_t cbBody = cbData;
  if (cbData >= EXPORT_OPTION_BYTES) {
    cbBody = cbData - EXPORT_OPTION_BYTES;
    std::memcpy(options, pData + cbBody, EXPORT_OPTION_BYTES);
  }
  const uint8_t* pBody = pData;
  // The table of held blocks lasts across inputs, so a leftover here would upset every count
  // below.
  FUZZ_CHECK(FuzzBlocksHeld() == 0, "%d blocks held before the input", FuzzBlocksHeld());

  EXPORTHOST host;
  // Only the block is cleared this way; the vectors beside it must not be overwritten.
  std::memset(&host.block, 0, sizeof host.block);
  FLTCLIPDATA* pBlock = &host.block;
  pBlock->pUserData = &host;
  pBlock->pfnWrite = HostWrite;
  pBlock->pfnGetRow = HostGetRow;
  pBlock->pfnSeek = UnexpectedSeek;
  pBlock->pfnRead = UnexpectedRead;
  pBlock->pfnPutRows = UnexpectedPutRows;

  static const int depths[] = {8, 24, 32, 0};
  static const int badDepths[] = {0, 1, 16, 31, -8, 64};
  int nDepth = depths[options[0] & 3];
  // The 0 in depths stands for a depth to be refused. options[4] chooses it and also feeds
  // nFaultAt and the size faults, so these choices are linked.
  if (nDepth == 0) nDepth = badDepths[options[4] % (sizeof badDepths / sizeof badDepths[0])];
  PALETTE palette = static_cast<PALETTE>((options[0] >> 3) & 3);
  bool bName = (options[0] & 0x20) != 0;
  host.fault = static_cast<FAULT>(options[3] % FAULT_COUNT);
  host.nFaultAt = 1 + options[4];
  // The modulus is 256, so the option byte is the width itself, 0 included.
  host.nWidth = options[1] % (MAX_SIDE + 1);
  host.nHeight = options[2] % (MAX_SIDE + 1);
  host.nDepth = nDepth;

  size_t iNext = 0;
  // Palette, name and pixels draw on the body in that order through iNext. Once the body runs out
  // the default is returned and iNext stays at cbBody.
  auto TakeByte = [&](uint8_t byDefault) -> uint8_t {
    return iNext < cbBody ? pBody[iNext++] : byDefault;
  };

  // The palette comes from the seam, since close releases it there.
  uint8_t* pPalette = nullptr;
  if (palette != PALETTE_NONE) {
    // Taken before the allocation fault is armed, so it is not counted as one of the filter's
    // allocations.
    pPalette = static_cast<uint8_t*>(AllocZeroed(768));
    FUZZ_CHECK(pPalette != nullptr, "no memory for the palette");
    for (int i = 0; i < 256; ++i) {
      // With an empty body the levels run from 255 down to 0, which differs from the ramp and so
      // still shows whether the palette was applied.
      uint8_t byLevel = palette == PALETTE_RAMP ? static_cast<uint8_t>(i) : TakeByte(static_cast<uint8_t>(255 - i));
      std::memset(pPalette + 3 * i, byLevel, 3);
    }
    if (palette == PALETTE_NOT_GREY) {
      int iEntry = TakeByte(0);
      // Changes the second or third byte of one entry. The XOR value runs from 1 to 128 and is
      // never 0, so the entry is certain to stop being grey.
      pPalette[3 * iEntry + 1 + (options[5] & 1)] ^= static_cast<uint8_t>(1 + (options[5] >> 1));
    }
    pBlock->pPalette = pPalette;
    pBlock->nPaletteEntries = 256;
  }

  // A name of UTF-16 units, unpaired surrogates and all.
  std::vector<WCHAR> name;
  if (bName) {
    int nUnits = TakeByte(0) % 100;
    for (int i = 0; i < nUnits; ++i) {
      uint16_t nUnit = static_cast<uint16_t>(TakeByte(0) | (TakeByte(0) << 8));
      // Replaced so that the terminator pushed after the loop is the only zero in the name.
      if (nUnit == 0) nUnit = 'a';
      name.push_back(static_cast<WCHAR>(nUnit));
    }
    name.push_back(0);
    // Taken after the last push_back, since growing the vector could move its storage. The vector
    // lives until after the close.
    pBlock->pszName = name.data();
  }
  // Reads the body without moving iNext, so these bytes may also serve as palette, name or pixels.
  pBlock->nXResolution = PickResolution(options[6], pBody, cbBody);
  pBlock->nYResolution = PickResolution(options[7], pBody, cbBody);

  // A refused export may give either code when both rules apply.
  bool bMustFail = false;
  bool bUnsupported = false;
  bool bBadFormat = false;
  if (host.fault == FAULT_BAD_SIZE) {
    // -1 - n turns 0..255 into -1..-256, so the side is negative even when the option gave 0. An
    // odd options[4] picks the width, an even one the height.
    if (options[4] & 1)
      host.nWidth = -1 - host.nWidth;
    else
      host.nHeight = -1 - host.nHeight;
  } else if (host.fault == FAULT_HUGE_WIDTH) {
    // Widths whose stored line is beyond 32 bits at the depth: 4 bytes a
    // pixel for colour, 1 (padded to even) for grey.
    static const int hugeWidths[] = {INT32_MAX, INT32_MAX - 1, 1 << 30, (1 << 29) + 1, 1 << 29};
    // Grey needs INT32_MAX, which pads to 2^31; the smaller table entries would still fit at one
    // byte a pixel. In colour 1 << 29 is enough, as 4 bytes a pixel make exactly 2^31.
    host.nWidth = nDepth == 8 ? INT32_MAX : hugeWidths[options[4] % 5];
    if (host.nHeight == 0) host.nHeight = 1;
  }
  bool bDepthValid = nDepth == 8 || nDepth == 24 || nDepth == 32;
  // The height needs no upper test because its option byte already limits it to 255.
  bool bSizeValid = host.nWidth >= 0 && host.nHeight >= 0 && host.nWidth <= MAX_SIDE;
  if (!bDepthValid || host.nWidth < 0 || host.nHeight < 0) {
    bMustFail = bUnsupported = true;
  }
  // Can hold together with the rule above, for example a negative width at depth 8 without a
  // palette; either code is then accepted.
  if (nDepth == 8 && (palette == PALETTE_NONE || palette == PALETTE_NOT_GREY)) {
    bMustFail = bBadFormat = true;
  }
  pBlock->nWidth = host.nWidth;
  pBlock->nHeight = host.nHeight;
  pBlock->nBitsPerPixel = nDepth;

  if (bSizeValid && bDepthValid) {
    int64_t cbRow = int64_t{host.nWidth} * (nDepth / 8);
    // Rounds up to a multiple of 4: width 5 at depth 24 has 15 bytes and takes 16. Rows at depth
    // 32 are multiples of 4 already.
    if (nDepth != 32) cbRow = (cbRow + 3) / 4 * 4;
    host.cbHostRow = static_cast<int>(cbRow);
    host.pixels.resize(static_cast<size_t>(cbRow) * host.nHeight);
    size_t cbLeft = cbBody - std::min(iNext, cbBody);
    // The rest of the body repeats across the image, pad bytes included. With none left, a pattern
    // stepping by 37 is used so the pixels are not all alike.
    for (size_t i = 0; i < host.pixels.size(); ++i)
      host.pixels[i] = cbLeft == 0 ? static_cast<uint8_t>(i * 37) : pBody[iNext + i % cbLeft];
  } else {
    // A request the filter must refuse: any fetched row would be a fault.
    host.cbHostRow = 0;
  }

  if (host.fault == FAULT_NO_MEMORY) FuzzFailAllocationAt(host.nFaultAt);
  int nResult = FilterEntry(FLTCMD_EXPORT, pBlock);
  // Must be read before the next line, because FuzzFailAllocationAt clears the flag. Disarming
  // there also keeps the fault out of the round trip and the close.
  bool bNoMemory = FuzzAllocationFailed();
  FuzzFailAllocationAt(0);
  int nError = pBlock->nError;
  bool bAborted = host.fault == FAULT_ABORT && host.bFaultHit;

  FUZZ_CHECK(nResult == 0 || nResult == 1, "export returned %d", nResult);
  // When a callback sets nError and still succeeds, the export may stop or run to its end, so both
  // results are accepted with that code.
  FUZZ_CHECK(nResult == (nError == 0 ? 1 : 0) || (bAborted && nError == FLTERR_ABORTED),
             "export returned %d with nError %d", nResult, nError);
  FUZZ_CHECK(nError == 0 || nError == FLTERR_NOMEMORY || nError == FLTERR_CALLBACK ||
                 nError == FLTERR_BADFORMAT || nError == FLTERR_UNSUPPORTED ||
                 nError == FLTERR_ABORTED,
             "export left nError %d", nError);
  // Tested ahead of the fault branches, so a bad request must give its own code even if an
  // allocation was set to fail.
  if (bMustFail) {
    FUZZ_CHECK(nResult == 0 && ((bUnsupported && nError == FLTERR_UNSUPPORTED) ||
                                (bBadFormat && nError == FLTERR_BADFORMAT)),
               "export of %d x %d at depth %d: %d, nError %d", host.nWidth, host.nHeight, nDepth,
               nResult, nError);
    FUZZ_CHECK(host.nWrites == 0, "a refused export wrote %d times", host.nWrites);
  } else if (!bSizeValid) {
    // A stored line beyond 32 bits: refused before any row is fetched.
    FUZZ_CHECK(nResult == 0 && host.nRowsFetched == 0, "export of width %d: %d, nError %d",
               host.nWidth, nResult, nError);
  } else if (host.fault == FAULT_WRITE_FAILS && host.bFaultHit) {
    FUZZ_CHECK(nResult == 0 && nError == FLTERR_CALLBACK, "a failed write gave %d, nError %d",
               nResult, nError);
  } else if (host.fault == FAULT_WRITE_ABORTED && host.bFaultHit) {
    FUZZ_CHECK(nResult == 0 && nError == FLTERR_ABORTED, "an aborted write gave %d, nError %d",
               nResult, nError);
  } else if (host.fault == FAULT_NO_MEMORY && bNoMemory) {
    FUZZ_CHECK(nResult == 0 && nError == FLTERR_NOMEMORY, "a failed allocation gave nError %d",
               nError);
  } else if (!bAborted) {
    // Also reached when the chosen fault never fired. With nFaultAt 200 and 10 rows there are only
    // 11 writes, so the export must succeed.
    FUZZ_CHECK(nResult == 1, "export of %d x %d at depth %d failed: nError %d", host.nWidth,
               host.nHeight, nDepth, nError);
  }
  if (nResult == 1) {
    FUZZ_CHECK(host.nRowsFetched == host.nHeight, "%d of %d rows fetched", host.nRowsFetched,
               host.nHeight);
    // For 10 rows of width 5 in colour this is 2048 + 10 * 24 = 2288 bytes.
    int64_t cbExpect = CT_HEADER_BYTES + int64_t{host.nHeight} * StoredLineBytes(host.nWidth, nDepth);
    FUZZ_CHECK(static_cast<int64_t>(host.output.size()) == cbExpect, "%zu bytes written, not %lld",
               host.output.size(), static_cast<long long>(cbExpect));
    FUZZ_CHECK(host.output[80] == 'C' && host.output[81] == 'T', "the name overran the mark");
    // One separation, black, for grey; all four for colour; rows from the top.
    uint8_t byCount = nDepth == 8 ? 1 : 4, byMask = nDepth == 8 ? 8 : 15;
    FUZZ_CHECK(host.output[1024] == 0 && host.output[1025] == byCount && host.output[1026] == 0 &&
                   host.output[1027] == byMask && host.output[1080] == 0,
               "header bytes 1024-1027 %u %u %u %u, 1080 %u", host.output[1024], host.output[1025],
               host.output[1026], host.output[1027], host.output[1080]);
    // Two fields of 12 characters, lines before pixels, plus the terminator, which is not
    // compared. Height 10 and width 5 give "+00000000010+00000000005".
    char szSizes[25];
    std::snprintf(szSizes, sizeof szSizes, "+%011d+%011d", host.nHeight, host.nWidth);
    FUZZ_CHECK(std::memcmp(host.output.data() + 1056, szSizes, 24) == 0,
               "header counts %.24s for %d lines of %d pixels", host.output.data() + 1056,
               host.nHeight, host.nWidth);
  }
  // Applies to failed exports too: whatever the outcome, only the harness's palette may still be
  // held.
  FUZZ_CHECK(FuzzBlocksHeld() == (pPalette != nullptr ? 1 : 0), "export holds %d blocks after it",
             FuzzBlocksHeld());

  if (nResult == 1) {
    // The palette stays the harness's until the export's close, below.
    uint8_t ramp[768];
    // Merely fills the argument for colour images without a palette; CheckRoundTrip looks at it
    // only at depth 8, where an export without a palette is refused.
    for (int i = 0; i < 768; ++i) ramp[i] = static_cast<uint8_t>(i / 3);
    CheckRoundTrip(host, pPalette != nullptr ? pPalette : ramp, FuzzBlocksHeld());
  }

  // This releases the palette as well, so the harness must not release pPalette itself:
  // ReleaseBlock aborts on a block it no longer holds.
  FUZZ_CHECK(FilterEntry(FLTCMD_CLOSE, pBlock) == 1, "close failed");
  FUZZ_CHECK(pBlock->pPalette == nullptr && pBlock->pFilterData == nullptr,
             "close left the palette attached");
  FUZZ_CHECK(FuzzBlocksHeld() == 0, "%d blocks held after close", FuzzBlocksHeld());
  return 0;
}
