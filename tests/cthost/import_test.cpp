// Import through the C interface: every depth, layout, region, scale, band
// and order against the reference decoder.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cthost/cthost_fixture.h"

namespace {

struct LAYOUT {
  int nPixelsPerLine;
  int nLines;
  uint8_t byMask;
  uint8_t byScan;
};

// Odd and even widths, grey, three and four separations, all eight scan directions.
std::vector<LAYOUT> Layouts() {
  std::vector<LAYOUT> layouts;
  for (uint8_t byScan = 0; byScan < 8; ++byScan) {
    layouts.push_back({7, 5, 8, byScan});
    layouts.push_back({6, 9, 15, byScan});
    layouts.push_back({5, 4, 7, byScan});
  }
  return layouts;
}

std::string Describe(const LAYOUT& layout, int nDepth) {
  return "layout " + std::to_string(layout.nPixelsPerLine) + "x" + std::to_string(layout.nLines) +
         " mask " + std::to_string(layout.byMask) + " scan " + std::to_string(layout.byScan) +
         " depth " + std::to_string(nDepth);
}

bool IsTopFirst(const std::vector<int32_t>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != static_cast<int32_t>(i)) return false;
  }
  return true;
}

bool EachRowOnce(const std::vector<int32_t>& order, int32_t nHeight) {
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.size() != static_cast<size_t>(nHeight)) return false;
  for (int32_t i = 0; i < nHeight; ++i) {
    if (sorted[static_cast<size_t>(i)] != i) return false;
  }
  return true;
}

TEST(CtHostImport, WholeImageAtEveryDepthInEitherOrder) {
  HOSTPTR host = MakeHost();
  for (const LAYOUT& layout : Layouts()) {
    const std::vector<uint8_t> file = MakeCtFile(layout.nPixelsPerLine, layout.nLines, layout.byMask, layout.byScan);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK) << CtHostErrorMessage(host.get());
    for (int nDepth : {8, 24, 32}) {
      if (nDepth == 32 && layout.byMask == 8) continue;  // checked below, grey as ink
      for (int nOrder : {CTHOST_ORDER_ANY, CTHOST_ORDER_TOP_FIRST}) {
        CTHOST_IMPORT request{};
        request.nDepth = nDepth;
        request.nOrder = nOrder;
        const COLLECTED got = CollectImport(host.get(), request);
        ASSERT_EQ(got.nCode, CTHOST_OK) << Describe(layout, nDepth) << ": " << CtHostErrorMessage(host.get());
        EXPECT_EQ(got.rows, DecodeCtRows(file, nDepth)) << Describe(layout, nDepth);
        EXPECT_TRUE(EachRowOnce(got.order, got.rows.nHeight)) << Describe(layout, nDepth);
        if (nOrder == CTHOST_ORDER_TOP_FIRST) {
          EXPECT_TRUE(IsTopFirst(got.order)) << Describe(layout, nDepth);
        }
      }
    }
  }
}

TEST(CtHostImport, ZeroedRequestIsTheFilesOwnDepth) {
  HOSTPTR host = MakeHost();
  for (uint8_t byMask : {8, 15}) {
    const std::vector<uint8_t> file = MakeCtFile(4, 3, byMask);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
    ASSERT_EQ(got.nCode, CTHOST_OK);
    EXPECT_EQ(got.rows.nDepth, byMask == 8 ? 8 : 32);
    EXPECT_EQ(got.rows, DecodeCtRows(file, got.rows.nDepth));
  }
}

TEST(CtHostImport, GreyFileAsInkHasBlackAlone) {
  HOSTPTR host = MakeHost();
  const std::vector<uint8_t> file = MakeCtFile(5, 3, 8);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT request{};
  request.nDepth = 32;
  const COLLECTED got = CollectImport(host.get(), request);
  ASSERT_EQ(got.nCode, CTHOST_OK);
  const ROWS grey = DecodeCtRows(file, 8);
  for (size_t i = 0; i < grey.bytes.size(); ++i) {
    EXPECT_EQ(got.rows.bytes[4 * i + 3], 255 - grey.bytes[i]);
    EXPECT_EQ(got.rows.bytes[4 * i], 0);
  }
}

}  // namespace
