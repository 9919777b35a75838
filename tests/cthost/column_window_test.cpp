// The window onto a file stored by columns: every sample as the file holds
// it, in the order the filter reads them and in any other, with runs far
// shorter than a line; what a cut file does not hold is left to the caller.
#include "cthost/column_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/ct_builder.h"

namespace {

struct WINDOWCASE {
  int nPixelsPerLine, nLines, nSeparations;
  uint8_t byMask;
  int64_t cbMost;  // the window's room
};

TEST(ColumnWindow, ServesEverySampleAsTheFileHoldsIt) {
  const WINDOWCASE cases[] = {
      {37, 5, 4, 15, 4 * 5 * 16},  // runs of 16 positions: a refill every 16
      {36, 3, 1, 8, 1 << 20},      // the whole of every line at once
      {9, 7, 2, 9, 2 * 7 * 16},    // a run longer than the line
  };
  for (const WINDOWCASE& c : cases) {
    CTFILESPEC spec;
    spec.nPixelsPerLine = c.nPixelsPerLine;
    spec.nLines = c.nLines;
    spec.nSeparations = static_cast<uint8_t>(c.nSeparations);
    spec.bySeparationMask = c.byMask;
    spec.byScanDirection = 4;
    const std::vector<uint8_t> file = BuildCtFile(spec);
    CTINFO geometry{};
    CTHEADERFAULT fault;
    ASSERT_EQ(JudgeCtHeader(file.data(), &geometry, &fault), 0);
    std::unique_ptr<CTSOURCE> source(CreateMemorySource(file.data(), file.size()));
    COLUMNWINDOW window;
    ASSERT_TRUE(window.Start(geometry, c.cbMost));
    const int32_t nPadded = geometry.nPadded;
    // As the filter reads: positions rising, each across every line and separation.
    for (int32_t p = 0; p < c.nPixelsPerLine; ++p) {
      for (int32_t nLine = 0; nLine < c.nLines; ++nLine) {
        for (int32_t s = 0; s < c.nSeparations; ++s) {
          const int64_t nAt = CT_HEADER_SIZE + int64_t{nLine} * geometry.cbLine + s * nPadded + p;
          uint8_t bySample = 0;
          ASSERT_TRUE(window.ReadSample(source.get(), nAt, &bySample));
          ASSERT_EQ(bySample, file[static_cast<size_t>(nAt)]) << nLine << " " << s << " " << p;
        }
      }
    }
    // Backwards, and outside the stored samples: the header is not the window's.
    for (int64_t nAt = static_cast<int64_t>(file.size()) - 1; nAt >= CT_HEADER_SIZE; nAt -= 7) {
      uint8_t bySample = 0;
      ASSERT_TRUE(window.ReadSample(source.get(), nAt, &bySample));
      ASSERT_EQ(bySample, file[static_cast<size_t>(nAt)]);
    }
    uint8_t byIgnored = 0;
    EXPECT_FALSE(window.ReadSample(source.get(), 100, &byIgnored));
    EXPECT_FALSE(window.ReadSample(source.get(), static_cast<int64_t>(file.size()), &byIgnored));
  }
}

TEST(ColumnWindow, LeavesWhatACutFileLacksToTheCaller) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 20;
  spec.nLines = 4;
  spec.byScanDirection = 4;
  std::vector<uint8_t> file = BuildCtFile(spec);
  CTINFO geometry{};
  CTHEADERFAULT fault;
  ASSERT_EQ(JudgeCtHeader(file.data(), &geometry, &fault), 0);
  file.resize(CT_HEADER_SIZE + 2 * geometry.cbLine + 5);  // two lines and five samples
  std::unique_ptr<CTSOURCE> source(CreateMemorySource(file.data(), file.size()));
  COLUMNWINDOW window;
  ASSERT_TRUE(window.Start(geometry));
  uint8_t bySample = 0;
  EXPECT_TRUE(window.ReadSample(source.get(), CT_HEADER_SIZE + 2 * geometry.cbLine + 4, &bySample));
  EXPECT_EQ(bySample, file.back());
  EXPECT_FALSE(window.ReadSample(source.get(), CT_HEADER_SIZE + 2 * geometry.cbLine + 5, &bySample));
  EXPECT_FALSE(window.ReadSample(source.get(), CT_HEADER_SIZE + 3 * geometry.cbLine, &bySample));
}

TEST(ColumnWindow, RefusesLinesTooManyForItsRoom) {
  CTINFO geometry{};
  geometry.nSeparations = 4;
  geometry.nLines = 1 << 20;
  geometry.nPadded = 64;
  geometry.cbLine = 256;
  COLUMNWINDOW window;
  EXPECT_FALSE(window.Start(geometry, int64_t{1} << 20));
  EXPECT_FALSE(window.Active());
}

}  // namespace
