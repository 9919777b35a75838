#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "ct/ctformat.h"
#include "export/export.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"

namespace {

int PaddedOf(int nWidth) { return nWidth + (nWidth & 1); }

// Bytes of a host row as pfnGetRow fills it: 8 and 24 bits raised to 4.
int RowSizeOf(int nDepth, int nWidth) {
  int cbPixels = nWidth * nDepth / 8;
  return nDepth == 32 ? cbPixels : (cbPixels + 3) & ~3;
}

// Rows bottom-up, each byte distinct from its neighbours and from other rows,
// never 0, so a zero in the output is a pad byte.
std::vector<std::vector<uint8_t>> MakeHostRows(int nDepth, int nWidth, int nHeight) {
  std::vector<std::vector<uint8_t>> rows;
  for (int r = 0; r < nHeight; ++r) {
    std::vector<uint8_t> row(static_cast<size_t>(RowSizeOf(nDepth, nWidth)));
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<uint8_t>(1 + (r * 89 + i * 13) % 250);
    rows.push_back(row);
  }
  return rows;
}

class ExportTest : public testing::Test {
 protected:
  void SetUp() override { ResetAllocationCounts(); }
  void TearDown() override { EXPECT_EQ(BlocksHeld(), 0); }

  // A host image for an export; 8-bit images get a grey palette, the ramp unless told.
  static void Describe(FakeHost* pHost, int nDepth, int nWidth, int nHeight,
                       uint8_t (*pfnEntry)(int) = GreyRampEntry) {
    pHost->block.nBitsPerPixel = nDepth;
    pHost->block.nWidth = nWidth;
    pHost->block.nHeight = nHeight;
    pHost->block.nXResolution = CT_DEFAULT_RESOLUTION;
    pHost->block.nYResolution = CT_DEFAULT_RESOLUTION;
    pHost->hostRows = MakeHostRows(nDepth, nWidth, nHeight);
    if (nDepth == 8) pHost->SetGreyPalette(pfnEntry);
  }

  // The writer alone, after its plan: what the command does once the header is out.
  static int PlanAndExport(FakeHost* pHost) {
    EXPORTPLAN plan;
    if (!PlanCtExport(&pHost->block, &plan)) return 0;
    return ExportCtImage(&pHost->block, &plan);
  }

  static std::vector<int64_t> WriteArgs(const FakeHost& host, int nArg) {
    std::vector<int64_t> args;
    for (const CALLRECORD& call : host.calls)
      if (call.kind == CALLBACK_KIND::WRITE) args.push_back(call.args[nArg]);
    return args;
  }

  static std::vector<int64_t> FetchedRows(const FakeHost& host) {
    std::vector<int64_t> rows;
    for (const CALLRECORD& call : host.calls)
      if (call.kind == CALLBACK_KIND::GETROW) rows.push_back(call.args[1]);
    return rows;
  }
};

// Every depth and width parity through the export command: one line per row of
// cbLine bytes, each fetched as (buffer, 0, row, W, 1), pad bytes 0.
TEST_F(ExportTest, LineSizesAndPadBytesPerDepthAndParity) {
  struct CASE {
    int nDepth, nWidth, cbLine;
  };
  const CASE cases[] = {
      {8, 1, 2},   {8, 2, 2},   {8, 5, 6},  {8, 6, 6},   {24, 1, 8},  {24, 2, 8},
      {24, 3, 16}, {24, 4, 16}, {32, 1, 8}, {32, 3, 16}, {32, 4, 16}, {32, 7, 32},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.nDepth << ", width " << c.nWidth);
    FakeHost host;
    Describe(&host, c.nDepth, c.nWidth, 2);
    ASSERT_EQ(host.Run(FLTCMD_EXPORT), 1);
    EXPECT_EQ(WriteArgs(host, 0), (std::vector<int64_t>{CT_HEADER_SIZE, c.cbLine, c.cbLine}));
    ASSERT_EQ(host.output.size(), static_cast<size_t>(CT_HEADER_SIZE + 2 * c.cbLine));
    for (const CALLRECORD& call : host.calls) {
      if (call.kind != CALLBACK_KIND::GETROW) continue;
      EXPECT_EQ(call.args[0], 0);
      EXPECT_EQ(call.args[2], c.nWidth);
      EXPECT_EQ(call.args[3], 1);
    }
    int nPadded = PaddedOf(c.nWidth);
    for (int nLine = 0; nLine < 2; ++nLine) {
      const uint8_t* pLine = host.output.data() + CT_HEADER_SIZE + nLine * c.cbLine;
      for (int s = 0; s < c.cbLine / nPadded; ++s) {
        for (int p = 0; p < nPadded; ++p) {
          if (p == c.nWidth) {
            EXPECT_EQ(pLine[s * nPadded + p], 0) << "pad of separation " << s;
          } else if (c.nDepth != 24) {
            // Row bytes are never 0 or 255, so neither index nor 255 - ink is 0.
            EXPECT_NE(pLine[s * nPadded + p], 0) << "separation " << s << ", pixel " << p;
          }
        }
      }
    }
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  }
}

TEST_F(ExportTest, RowsGoTopFirstWithProgress) {
  FakeHost host;
  Describe(&host, 32, 2, 3);
  ASSERT_EQ(host.Run(FLTCMD_EXPORT), 1);
  EXPECT_EQ(FetchedRows(host), (std::vector<int64_t>{2, 1, 0}));
  EXPECT_EQ(WriteArgs(host, 1), (std::vector<int64_t>{0, 0, 33, 67}));  // header, then rows
  // Line L holds host row 2 - L: cyan of pixel 0 is 255 minus its first byte.
  for (int nLine = 0; nLine < 3; ++nLine) {
    EXPECT_EQ(host.output[static_cast<size_t>(CT_HEADER_SIZE + nLine * 8)],
              255 - host.hostRows[static_cast<size_t>(2 - nLine)][0])
        << "line " << nLine;
  }
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
}

TEST_F(ExportTest, HeightZeroWritesTheHeaderAlone) {
  for (int nDepth : {8, 24, 32}) {
    FakeHost host;
    Describe(&host, nDepth, 5, 0);
    EXPECT_EQ(host.Run(FLTCMD_EXPORT), 1) << "depth " << nDepth;
    EXPECT_EQ(host.output.size(), static_cast<size_t>(CT_HEADER_SIZE));
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::GETROW), 0);
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  }
}

// A grey image is stored as its grey levels: the palette entry's first byte for
// each index. With a min-is-white palette the indices would be its negative.
TEST_F(ExportTest, GreyImageIsWrittenWithItsLevels) {
  struct CASE {
    const char* pszName;
    uint8_t (*pfnEntry)(int);
  };
  const CASE cases[] = {
      {"ramp", GreyRampEntry},
      {"min-is-white", [](int i) { return static_cast<uint8_t>(255 - i); }},
      {"two levels", [](int i) { return static_cast<uint8_t>(i < 128 ? 0 : 255); }},
  };
  for (const CASE& c : cases) {
    for (int nWidth : {4, 5}) {
      SCOPED_TRACE(testing::Message() << c.pszName << ", width " << nWidth);
      FakeHost host;
      Describe(&host, 8, nWidth, 2, c.pfnEntry);
      ASSERT_EQ(host.Run(FLTCMD_EXPORT), 1);
      int cbLine = PaddedOf(nWidth);
      for (int nLine = 0; nLine < 2; ++nLine) {
        const std::vector<uint8_t>& row = host.hostRows[static_cast<size_t>(1 - nLine)];
        std::vector<uint8_t> expected;
        for (int x = 0; x < nWidth; ++x)
          expected.push_back(c.pfnEntry(row[static_cast<size_t>(x)]));
        if (nWidth & 1) expected.push_back(0);
        auto first = host.output.begin() + CT_HEADER_SIZE + nLine * cbLine;
        EXPECT_EQ(std::vector<uint8_t>(first, first + cbLine), expected) << "line " << nLine;
      }
      EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
    }
  }
}

// Header is write 1, the first line write 2: the second line's write fails.
TEST_F(ExportTest, FailedWriteOfTheSecondRowStopsTheExport) {
  for (bool bAbort : {false, true}) {
    SCOPED_TRACE(bAbort ? "host aborted" : "plain failure");
    FakeHost host;
    Describe(&host, 24, 3, 4);
    host.writeFault.nFailAt = 3;
    host.writeFault.bAbort = bAbort;
    EXPECT_EQ(host.Run(FLTCMD_EXPORT), 0);
    EXPECT_EQ(host.block.nError, bAbort ? FLTERR_ABORTED : FLTERR_CALLBACK);
    EXPECT_EQ(host.output.size(), static_cast<size_t>(CT_HEADER_SIZE + 16));
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::GETROW), 2);
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  }
}

// Direct calls: the line buffer is the first allocation, the row buffer the second.
TEST_F(ExportTest, EachBufferFailingToAllocateIsNoMemory) {
  for (int nFailAt : {1, 2}) {
    SCOPED_TRACE(nFailAt == 1 ? "line buffer" : "row buffer");
    FakeHost host;
    Describe(&host, 32, 3, 2);
    FailAllocationAt(nFailAt);
    EXPECT_EQ(PlanAndExport(&host), 0);
    EXPECT_EQ(host.block.nError, FLTERR_NOMEMORY);
    EXPECT_EQ(AllocationsMade(), nFailAt);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(BlocksHeld(), 0);
  }
}

// Through the command, whichever allocation fails, the export reports it and
// nothing stays held once the block is closed.
TEST_F(ExportTest, EveryAllocationFailingThroughTheCommand) {
  for (int nFailAt = 1;; ++nFailAt) {
    ResetAllocationCounts();
    FakeHost host;
    Describe(&host, 8, 5, 2);
    FailAllocationAt(nFailAt);
    int nResult = host.Run(FLTCMD_EXPORT);
    bool bFailed = AllocationsMade() >= nFailAt;
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
    EXPECT_EQ(BlocksHeld(), 0) << "allocation " << nFailAt;
    if (!bFailed) {
      EXPECT_EQ(nResult, 1);
      EXPECT_GE(nFailAt, 3) << "the line and the row buffer are both allocated";
      break;
    }
    EXPECT_EQ(nResult, 0) << "allocation " << nFailAt;
    EXPECT_EQ(host.block.nError, FLTERR_NOMEMORY) << "allocation " << nFailAt;
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::GETROW), 0);
  }
}

// Images the writer cannot take are refused by the export's plan, before
// anything is allocated, fetched or written: the header neither.
TEST_F(ExportTest, ImpossibleImagesAreRefusedUpFront) {
  struct CASE {
    int nDepth, nWidth, nHeight, nError;
  };
  const CASE cases[] = {
      {16, 4, 2, FLTERR_UNSUPPORTED},       {1, 4, 2, FLTERR_UNSUPPORTED},
      {0, 4, 2, FLTERR_UNSUPPORTED},        {32, -1, 2, FLTERR_UNSUPPORTED},
      {8, 4, -1, FLTERR_UNSUPPORTED},       {8, INT_MAX, 1, FLTERR_NOMEMORY},      // padded 2^31
      {24, 0x20000000, 1, FLTERR_NOMEMORY}, {32, 0x20000000, 1, FLTERR_NOMEMORY},  // cbLine 2^31
      {24, INT_MAX, 1, FLTERR_NOMEMORY},    {32, INT_MAX - 1, 1, FLTERR_NOMEMORY},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "depth " << c.nDepth << ", " << c.nWidth << " x " << c.nHeight);
    FakeHost host;
    host.block.nBitsPerPixel = c.nDepth;
    host.block.nWidth = c.nWidth;
    host.block.nHeight = c.nHeight;
    host.SetGreyPalette();
    FailAllocationAt(0);
    EXPECT_EQ(host.Run(FLTCMD_EXPORT), 0);
    EXPECT_EQ(host.block.nError, c.nError);
    EXPECT_EQ(AllocationsMade(), 0);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  }
}

TEST_F(ExportTest, GreyImageWithoutPaletteIsBadFormat) {
  FakeHost host;
  host.block.nBitsPerPixel = 8;
  host.block.nWidth = 4;
  host.block.nHeight = 1;
  EXPORTPLAN plan;
  EXPECT_EQ(PlanCtExport(&host.block, &plan), 0);
  EXPECT_EQ(host.block.nError, FLTERR_BADFORMAT);
  EXPECT_TRUE(host.calls.empty());
}

// Width 0 has lines of no bytes: one empty write per row, and success.
TEST_F(ExportTest, WidthZeroWritesEmptyLines) {
  FakeHost host;
  Describe(&host, 32, 0, 2);
  EXPECT_EQ(PlanAndExport(&host), 1);
  EXPECT_EQ(WriteArgs(host, 0), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(BlocksHeld(), 0);
}

}  // namespace
