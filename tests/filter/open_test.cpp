/*
 * Drives the filter's open command through a fake host and checks the fields it sets, the
 * callbacks it makes and the memory it holds. A first open reads the header and attaches a record
 * to the block, and later commands on that block work from the record until close. Failures split
 * in two: a refused file stays refused on its block, while a failed record allocation leaves
 * nothing attached and can be retried.
 */
#include <gtest/gtest.h>

#include "ct/ctformat.h"
#include "tests/filter/filter_cases.h"
#include "tests/support/fake_memory.h"

namespace {

// The zero expected in dwOpenInfo3 proves something because both callers first put another value
// there, 9 or 5.
void ExpectOpened(const FakeHost& host) {
  EXPECT_EQ(host.block.dwOpenInfo1, 1u);
  EXPECT_EQ(host.block.dwOpenInfo2, 1u);
  EXPECT_EQ(host.block.dwOpenInfo3, 0u);
  EXPECT_EQ(host.block.qwOpenInfo4, 1u);
  EXPECT_NE(host.block.dwFlags & FLTF_OPENED, 0u);
  EXPECT_EQ(host.CompressionText(), u"Uncompressed");
}

TEST(Open, DescribesAGoodFile) {
  const struct {
    CTFILESPEC spec;
    int nWidth, nHeight, nDepth;
  } cases[] = {
      {GreySpec(), 5, 3, 8},
      {CmykSpec(), 5, 3, 32},
      {[] { CTFILESPEC s = GreySpec(); s.byScanDirection = CTSCAN_TRANSPOSED; return s; }(), 3, 5, 8},
  };
  // The transposed case still has five pixels per line and three lines, but its lines are the
  // image's columns, so the reported size is 3 by 5.
  for (const auto& c : cases) {
    ResetAllocationCounts();
    FakeHost host;
    host.input = BuildCtFile(c.spec);
    host.block.dwFlags = FLTF_SCALED_IMPORT_MASK;
    host.block.dwOpenInfo3 = 9;
    EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
    ExpectOpened(host);
    EXPECT_EQ(host.block.dwFlags, FLTF_SCALED_IMPORT_MASK | FLTF_OPENED);  // other bits kept
    EXPECT_EQ(host.block.nWidth, c.nWidth);
    EXPECT_EQ(host.block.nHeight, c.nHeight);
    EXPECT_EQ(host.block.nBitsPerPixel, c.nDepth);
    // One read of exactly the header and no seek: size, depth and text are settled without
    // touching the pixels.
    EXPECT_EQ(host.ReadSizes(), std::vector<int64_t>{CT_HEADER_SIZE});
    EXPECT_TRUE(host.SeekOffsets().empty());
    host.Run(FLTCMD_CLOSE);
    EXPECT_EQ(BlocksHeld(), 0);  // the text buffer went on every path
  }
}

// A failed open leaves its code; the same block fails again with it, reads
// nothing more, and an import on it never delivers.
TEST(Open, RefusesABadFileAndStaysRefused) {
  const struct {
    const char* pszWhat;
    std::vector<uint8_t> file;
    int nError;
  } cases[] = {
      {"no CT mark", [] { auto f = BuildCtFile(GreySpec()); f[81] = 't'; return f; }(), FLTERR_BADFORMAT},
      {"five separations", [] { auto f = BuildCtFile(GreySpec()); f[1025] = 5; f[1027] = 15; return f; }(),
       FLTERR_UNSUPPORTED},
      {"shorter than a header", [] { auto f = BuildCtFile(GreySpec()); f.resize(2047); return f; }(),
       FLTERR_BADFORMAT},
      {"no pixels", [] { CTFILESPEC s = GreySpec(); s.nPixelsPerLine = 0; return BuildCtFile(s); }(),
       FLTERR_UNSUPPORTED},
      {"empty input", {}, FLTERR_BADFORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    ResetAllocationCounts();
    FakeHost host;
    host.input = c.file;
    EXPECT_EQ(host.Run(FLTCMD_OPEN), 0);
    EXPECT_EQ(host.block.nError, c.nError);
    EXPECT_EQ(host.block.dwFlags & FLTF_OPENED, 0u);
    EXPECT_EQ(host.block.dwOpenInfo1, 0u);
    EXPECT_EQ(host.block.GetCompressionType(), nullptr);
    // Cleared so that the next check sees a code written by the second open, not one left over
    // from the first.
    host.block.nError = 0;
    EXPECT_EQ(host.Run(FLTCMD_OPEN), 0);
    EXPECT_EQ(host.block.nError, c.nError);
    host.block.nError = 0;
    EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
    // Import gives this code whatever the open's was, so a block refused with FLTERR_BADFORMAT
    // also ends up here with FLTERR_UNSUPPORTED.
    EXPECT_EQ(host.block.nError, FLTERR_UNSUPPORTED);
    // The one read is the first open's, and it is made even for empty input.
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::READ), 1);
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::PUTROWS), 0);
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
    EXPECT_EQ(BlocksHeld(), 0);
  }
}

TEST(Open, SecondOpenReadsNothingAndSetsTheFieldsAgain) {
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
  host.block.SetCompressionType(nullptr);
  host.block.dwFlags = 0;
  host.block.dwOpenInfo1 = host.block.dwOpenInfo2 = 0;
  host.block.dwOpenInfo3 = 5;
  host.block.qwOpenInfo4 = 0;
  EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
  ExpectOpened(host);
  EXPECT_EQ(host.calls.size(), 1u);  // the first open's header read
  host.Run(FLTCMD_CLOSE);
}

// The text is a nicety: when its memory is short the open still succeeds,
// without text and without holding anything. On a second open the only
// allocations are the text buffer (1) and its shrinking (2).
TEST(Open, GoesOnWithoutTextWhenMemoryIsShort) {
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
  // The passes fail the buffer, then its shrinking, then nothing; the last shows that an earlier
  // shortage does not stick, since the text comes back.
  for (int nFailAt : {1, 2, 0}) {
    SCOPED_TRACE(nFailAt);
    host.block.SetCompressionType(nullptr);
    ResetAllocationCounts();
    FailAllocationAt(nFailAt);
    EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
    EXPECT_NE(host.block.dwFlags & FLTF_OPENED, 0u);
    EXPECT_EQ(host.CompressionText(), nFailAt == 0 ? u"Uncompressed" : u"");
    EXPECT_EQ(BlocksHeld(), 0);
  }
  FailAllocationAt(0);
  host.Run(FLTCMD_CLOSE);
}

TEST(Open, NoMemoryForTheRecord) {
  ResetAllocationCounts();
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  // On a first open allocation 1 is the record, not the text buffer as on a second open.
  FailAllocationAt(1);
  EXPECT_EQ(host.Run(FLTCMD_OPEN), 0);
  EXPECT_EQ(host.block.nError, FLTERR_NOMEMORY);
  EXPECT_EQ(host.block.pFilterData, nullptr);
  // Nothing attached, so the next open reads the header after all.
  FailAllocationAt(0);
  EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
  host.Run(FLTCMD_CLOSE);
  EXPECT_EQ(BlocksHeld(), 0);
}

}  // namespace
