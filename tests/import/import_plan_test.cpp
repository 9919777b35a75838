/*
 * Checks the arithmetic an import settles before it touches pixels: whether the request may run,
 * which rectangle it covers, how large a scaled destination and a row buffer are, and how many
 * rows each source line gives. OPENED pairs a record with a block that points at it, and a test
 * alters one or the other before the call. Rectangles are inclusive, so a width is right - left +
 * 1. The planning functions are called directly, without a file or a host, and judged by their
 * results, error codes and what they write back to the block.
 */
#include "import/import_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A record as a successful open leaves it, and a block that matches it.
struct OPENED {
  CTINFO info{};
  FLTCLIPDATA block{};
  OPENED(int nPixelsPerLine, int nLines, uint8_t byScan = 0) {
    info.nSeparations = 4;
    info.bySeparationMask = 15;
    info.nPixelsPerLine = nPixelsPerLine;
    info.nLines = nLines;
    info.byScanDirection = byScan;
    // Rounds up to an even length: 7 pixels take 8 bytes per separation, so cbLine is 4 * 8 = 32.
    info.nPadded = nPixelsPerLine + (nPixelsPerLine & 1);
    info.cbLine = 4 * info.nPadded;
    bool bTransposed = (byScan & CTSCAN_TRANSPOSED) != 0;
    block.nWidth = bTransposed ? nLines : nPixelsPerLine;
    block.nHeight = bTransposed ? nPixelsPerLine : nLines;
    block.nBitsPerPixel = 32;
    // The block points into this same object, so a copied OPENED would still refer to the record
    // of the original.
    block.pFilterData = &info;
  }
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(CheckImportRequest, AcceptsOnlyAnOpenedRecordThatStillMatchesTheBlock) {
  struct CASE {
    const char* pszName;
    void (*pfnChange)(OPENED*);
    bool bAccepted;
  };
  const CASE cases[] = {
      {"as opened", [](OPENED*) {}, true},
      {"depth 24 asked by the host", [](OPENED* p) { p->block.nBitsPerPixel = 24; }, true},
      {"depth 8", [](OPENED* p) { p->block.nBitsPerPixel = 8; }, true},
      {"depth 16", [](OPENED* p) { p->block.nBitsPerPixel = 16; }, false},
      {"depth 0", [](OPENED* p) { p->block.nBitsPerPixel = 0; }, false},
      {"no record", [](OPENED* p) { p->block.pFilterData = nullptr; }, false},
      {"failed record", [](OPENED* p) { p->info.nFailedError = FLTERR_BADFORMAT; }, false},
      {"width changed", [](OPENED* p) { p->block.nWidth += 1; }, false},
      {"height changed", [](OPENED* p) { p->block.nHeight -= 1; }, false},
      {"record without its sizes", [](OPENED* p) { p->info.cbLine = 0; }, false},
  };
  for (const CASE& c : cases) {
    // Built anew for each case, since pfnChange leaves its change in the object.
    OPENED opened(7, 5);
    c.pfnChange(&opened);
    const CTINFO* pInfo = CheckImportRequest(&opened.block);
    EXPECT_EQ(pInfo != nullptr, c.bAccepted) << c.pszName;
    EXPECT_EQ(opened.block.nError, c.bAccepted ? 0 : FLTERR_UNSUPPORTED) << c.pszName;
  }
  OPENED transposed(7, 5, CTSCAN_TRANSPOSED);  // columns of 7 pixels: 5 wide, 7 high
  EXPECT_NE(CheckImportRequest(&transposed.block), nullptr);
}

TEST(ResolveImportRegion, WholeImageOnlyWhenEmptyOrInverted) {
  struct CASE {
    RECT rcAsked;
    RECT rcResolved;
    RECT rcWrittenBack;
  };
  // The image is 11 by 10, so its last pixel is (10, 9). An inverted rectangle keeps its left and
  // top and runs to that pixel. A request wholly outside resolves to {0, 0, 0, 0}, which as a
  // result means one pixel, although as a request it means the whole image.
  const CASE cases[] = {
      {{0, 0, 0, 0}, {0, 0, 10, 9}, {0, 0, 10, 9}},
      {{2, 1, 4, 3}, {2, 1, 4, 3}, {2, 1, 4, 3}},
      {{3, 2, 3, 5}, {3, 2, 3, 5}, {3, 2, 3, 5}},      // one pixel wide
      {{0, 4, 10, 4}, {0, 4, 10, 4}, {0, 4, 10, 4}},    // one line high
      {{5, 2, 1, 7}, {5, 2, 10, 9}, {5, 2, 10, 9}},     // right < left
      {{1, 6, 3, 2}, {1, 6, 10, 9}, {1, 6, 10, 9}},     // bottom < top
      {{8, 7, 20, 20}, {8, 7, 10, 9}, {8, 7, 20, 20}},  // clipped, not written back
      {{-3, -2, 1, 1}, {0, 0, 1, 1}, {-3, -2, 1, 1}},
      {{20, 20, 30, 30}, {0, 0, 0, 0}, {20, 20, 30, 30}},  // wholly outside
      {{kMin, kMin, kMax, kMax}, {0, 0, 10, 9}, {kMin, kMin, kMax, kMax}},
  };
  for (const CASE& c : cases) {
    OPENED opened(11, 10);
    opened.block.rcRegion = c.rcAsked;
    RECT rc = ResolveImportRegion(&opened.block);
    EXPECT_TRUE(SameRect(rc, c.rcResolved))
        << c.rcAsked.left << "," << c.rcAsked.top << "," << c.rcAsked.right << "," << c.rcAsked.bottom
        << " -> " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    EXPECT_TRUE(SameRect(opened.block.rcRegion, c.rcWrittenBack));
  }
}

TEST(GetScaledDestination, NeedsAtLeastOnePixelAndARowThatFits) {
  struct CASE {
    RECT rc;
    int nResult;
    int nError;
    int32_t nWidth, nHeight;
  };
  // {-10, -10, 9, 19} gives 9 + 10 + 1 = 20 by 19 + 10 + 1 = 30. From kMin to kMax is 2^32 pixels,
  // which 32-bit arithmetic cannot hold: as a width it fails for want of memory, as a height it is
  // unsupported.
  const CASE cases[] = {
      {{0, 0, 0, 0}, 1, 0, 1, 1},
      {{3, 4, 7, 4}, 1, 0, 5, 1},
      {{-10, -10, 9, 19}, 1, 0, 20, 30},
      {{5, 0, 4, 9}, 0, FLTERR_UNSUPPORTED, 0, 0},
      {{0, 5, 9, 3}, 0, FLTERR_UNSUPPORTED, 0, 0},
      {{kMax, 0, kMin, 0}, 0, FLTERR_UNSUPPORTED, 0, 0},
      {{kMin, 0, kMax, 0}, 0, FLTERR_NOMEMORY, 0, 0},
      {{0, kMin, 0, kMax}, 0, FLTERR_UNSUPPORTED, 0, 0},
  };
  for (const CASE& c : cases) {
    FLTCLIPDATA block{};
    block.rcRegion = c.rc;
    int32_t nWidth = 0, nHeight = 0;
    EXPECT_EQ(GetScaledDestination(&block, &nWidth, &nHeight), c.nResult);
    EXPECT_EQ(block.nError, c.nError);
    EXPECT_EQ(nWidth, c.nWidth);
    EXPECT_EQ(nHeight, c.nHeight);
  }
}

TEST(GetRowBufferSize, OnePixelSpareAndChecksTheRange) {
  FLTCLIPDATA block{};
  int32_t cb = 0;
  EXPECT_EQ(GetRowBufferSize(&block, 5, 24, &cb), 1);
  EXPECT_EQ(cb, 18);
  EXPECT_EQ(GetRowBufferSize(&block, 6, 8, &cb), 1);
  EXPECT_EQ(cb, 7);
  EXPECT_EQ(block.nError, 0);
  // With the spare pixel this is (kMax / 4) * 4 = 2147483644 bytes, which still fits; one pixel
  // more makes 2147483648, one past kMax.
  EXPECT_EQ(GetRowBufferSize(&block, kMax / 4 - 1, 32, &cb), 1);
  EXPECT_EQ(GetRowBufferSize(&block, kMax / 4, 32, &cb), 0);
  EXPECT_EQ(block.nError, FLTERR_NOMEMORY);
  // Cleared so that the next failure has to set the code itself.
  block.nError = 0;
  EXPECT_EQ(GetRowBufferSize(&block, kMax, 8, &cb), 0);
  EXPECT_EQ(block.nError, FLTERR_NOMEMORY);
}

// Rows per source line, and which line each destination row comes from:
// shrinking takes the first line of a group, enlarging repeats each line.
TEST(LineStepper, ChoosesTheLinesOfTheFormulas) {
  for (int nSource = 1; nSource <= 30; ++nSource) {
    for (int nDest = 1; nDest <= 30; ++nDest) {
      LINESTEPPER stepper;
      StartLineStepper(&stepper, nSource, nDest);
      std::vector<int> lineOfRow;
      for (int nLine = 0; nLine < nSource; ++nLine) {
        for (int32_t n = StepLine(&stepper); n > 0; --n) lineOfRow.push_back(nLine);
      }
      ASSERT_EQ(static_cast<int>(lineOfRow.size()), nDest) << nSource << " to " << nDest;
      for (int t = 0; t < nDest; ++t) {
        int nExpected = nDest < nSource ? (t * nSource + nDest - 1) / nDest
                                        : ((t + 1) * nSource + nDest - 1) / nDest - 1;
        ASSERT_EQ(lineOfRow[static_cast<size_t>(t)], nExpected) << nSource << " to " << nDest;
      }
    }
  }
}

TEST(LineStepper, NeverOverflowsAtTheLargestSizes) {
  LINESTEPPER stepper;
  StartLineStepper(&stepper, kMax, kMax - 1);
  // Line 0 always gives a row; then one row per line until the group of two.
  EXPECT_EQ(StepLine(&stepper), 1);
  EXPECT_EQ(StepLine(&stepper), 0);
  EXPECT_EQ(StepLine(&stepper), 1);

  StartLineStepper(&stepper, kMax - 1, kMax);
  EXPECT_EQ(StepLine(&stepper), 1);
  EXPECT_EQ(StepLine(&stepper), 1);

  StartLineStepper(&stepper, 2, kMax);  // 2 lines to the most rows
  int64_t nRows = StepLine(&stepper);
  nRows += StepLine(&stepper);
  EXPECT_EQ(nRows, kMax);
}
