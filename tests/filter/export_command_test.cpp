/*
 * Drives the export command against a fake host that supplies rows, collects the output and logs
 * each callback. FillExport prepares an image that can be exported, and the tests then damage one
 * thing at a time: the palette, the depth, the size or the header write. The call log shows how
 * far an export got, so a refusal can be told from a failure halfway.
 */
#include <gtest/gtest.h>

#include "ct/ctformat.h"
#include "tests/filter/filter_cases.h"
#include "tests/support/fake_memory.h"

namespace {

// A host image of 5 by 3 pixels at the depth, its rows padded to 4 bytes.
void FillExport(FakeHost* pHost, int nDepth) {
  pHost->block.nWidth = 5;
  pHost->block.nHeight = 3;
  pHost->block.nBitsPerPixel = nDepth;
  pHost->block.nXResolution = pHost->block.nYResolution = CT_DEFAULT_RESOLUTION;
  // Rounds the row up to a multiple of 4: 5 bytes become 8 at depth 8, 15 become 16 at depth 24,
  // and 20 stay 20 at depth 32.
  size_t cbRow = (static_cast<size_t>(5 * nDepth / 8) + 3) / 4 * 4;
  pHost->hostRows.assign(3, std::vector<uint8_t>(cbRow, 0x40));
}

TEST(Export, WritesTheHeaderThenTheRows) {
  for (int nDepth : {8, 24, 32}) {
    SCOPED_TRACE(nDepth);
    ResetAllocationCounts();
    FakeHost host;
    FillExport(&host, nDepth);
    // An 8-bit image without a grey palette is refused, so this depth needs one.
    if (nDepth == 8) host.SetGreyPalette();
    EXPECT_EQ(host.Run(FLTCMD_EXPORT), 1);
    ASSERT_GE(host.output.size(), 2048u);
    EXPECT_EQ(host.output[80], 'C');
    EXPECT_EQ(host.output[81], 'T');
    EXPECT_EQ(host.calls.at(0).kind, CALLBACK_KIND::WRITE);
    // The header goes out in a write of its own, before any row is fetched.
    EXPECT_EQ(host.calls.at(0).args[0], CT_HEADER_SIZE);
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::GETROW), 3);
    EXPECT_EQ(host.block.pFilterData, nullptr);  // export attaches nothing
    host.Run(FLTCMD_CLOSE);
    EXPECT_EQ(BlocksHeld(), 0);
  }
}

// Refused before a byte is written or a row fetched.
TEST(Export, RefusesWhatACtFileCannotHold) {
  const struct {
    const char* pszWhat;
    int nDepth;
    int nWidth, nHeight;
    int nBadEntry;  // palette entry set to (200, 200, 201) and its turns; -1 none, -2 no palette
    int nError;
  } cases[] = {
      {"colour palette entry", 8, 5, 3, 17, FLTERR_BADFORMAT},
      {"first entry", 8, 5, 3, 0, FLTERR_BADFORMAT},
      {"last entry", 8, 5, 3, 255, FLTERR_BADFORMAT},
      {"no palette", 8, 5, 3, -2, FLTERR_BADFORMAT},
      {"depth 0", 0, 5, 3, -1, FLTERR_UNSUPPORTED},
      {"depth 1", 1, 5, 3, -1, FLTERR_UNSUPPORTED},
      {"depth 16", 16, 5, 3, -1, FLTERR_UNSUPPORTED},
      {"depth -8", -8, 5, 3, -1, FLTERR_UNSUPPORTED},
      {"negative width", 24, -5, 3, -1, FLTERR_UNSUPPORTED},
      {"negative height", 32, 5, -1, -1, FLTERR_UNSUPPORTED},
      {"negative grey width", 8, INT32_MIN, 3, -1, FLTERR_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    for (int nTurn = 0; nTurn < 3; ++nTurn) {
      SCOPED_TRACE(std::string(c.pszWhat) + " turn " + std::to_string(nTurn));
      FakeHost host;
      // Filled at depth 24 first and overridden afterwards: FillExport given depth -8 would turn a
      // negative row size into a huge unsigned one.
      FillExport(&host, 24);
      host.block.nBitsPerPixel = c.nDepth;
      host.block.nWidth = c.nWidth;
      host.block.nHeight = c.nHeight;
      // The depth and size cases get a valid palette too, so that their refusal cannot come from a
      // missing one.
      if (c.nBadEntry != -2) host.SetGreyPalette();
      if (c.nBadEntry >= 0) {
        // Entries are 3 bytes each, so entry 17 starts at byte 51 and entry 255 covers the last
        // three, 765 to 767.
        uint8_t* pEntry = host.block.pPalette + 3 * c.nBadEntry;
        pEntry[0] = pEntry[1] = pEntry[2] = 200;
        // A difference of 1 is enough for refusal; there is no tolerance for nearly grey entries.
        pEntry[(2 + nTurn) % 3] = 201;  // the third, first or second byte differs
      }
      EXPECT_EQ(host.Run(FLTCMD_EXPORT), 0);
      EXPECT_EQ(host.block.nError, c.nError);
      EXPECT_TRUE(host.calls.empty());
      host.Run(FLTCMD_CLOSE);
    }
  }
}

// Only an 8-bit image's palette is examined.
TEST(Export, IgnoresThePaletteOfOtherDepths) {
  for (int nDepth : {24, 32}) {
    FakeHost host;
    FillExport(&host, nDepth);
    host.SetGreyPalette();
    host.block.pPalette[3 * 17 + 2] = 201;
    EXPECT_EQ(host.Run(FLTCMD_EXPORT), 1) << nDepth;
    host.Run(FLTCMD_CLOSE);
  }
}

TEST(Export, StopsWhenTheHeaderCannotBeWritten) {
  for (bool bAbort : {false, true}) {
    FakeHost host;
    FillExport(&host, 32);
    // The first write is the header, so the fault strikes before any row is requested. The export
    // must neither try again nor go on to the rows.
    host.writeFault.nFailAt = 1;
    host.writeFault.bAbort = bAbort;
    EXPECT_EQ(host.Run(FLTCMD_EXPORT), 0);
    EXPECT_EQ(host.block.nError, bAbort ? FLTERR_ABORTED : FLTERR_CALLBACK);
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::WRITE), 1);
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::GETROW), 0);
  }
}

}  // namespace
