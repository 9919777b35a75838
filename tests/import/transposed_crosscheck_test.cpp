// One pixel image written in all eight scan directions, row by row and
// transposed, must import to the same host rows. Scaled imports agree among
// the files whose stored positions run down the image (directions 0, 2, 6, 7)
// and among those whose positions run up it (1, 3, 4, 5): the vertical
// accumulator follows the order of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "block/fltclipdata.h"
#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"

namespace {

constexpr uint8_t kPadByte = 0xEE;  // must never reach the host

// Separation s of image pixel (x, y), y from the top; runs over the whole
// byte range so that inks clip.
uint8_t ImageSample(int x, int y, int s) {
  return static_cast<uint8_t>(x * 37 + y * 101 + s * 53 + 11);
}

std::vector<uint8_t> WriteImage(int nWidth, int nHeight, uint8_t nSeparations, uint8_t byMask,
                                uint8_t byScan) {
  const bool bTransposed = (byScan & CTSCAN_TRANSPOSED) != 0;
  const bool bLinesReversed = (byScan & CTSCAN_LINES_REVERSED) != 0;
  const bool bPixelsReversed = (byScan & CTSCAN_PIXELS_REVERSED) != 0;
  CTFILESPEC spec;
  spec.nPixelsPerLine = bTransposed ? nHeight : nWidth;
  spec.nLines = bTransposed ? nWidth : nHeight;
  spec.nSeparations = nSeparations;
  spec.bySeparationMask = byMask;
  spec.byScanDirection = byScan;
  const int nPixelsPerLine = spec.nPixelsPerLine;
  spec.sample = [=](int nLine, int s, int p) -> uint8_t {
    if (p == nPixelsPerLine) return kPadByte;
    int x = 0;
    int y = 0;
    if (bTransposed) {
      x = bLinesReversed ? nWidth - 1 - nLine : nLine;
      y = bPixelsReversed ? p : nHeight - 1 - p;
    } else {
      y = bLinesReversed ? nHeight - 1 - nLine : nLine;
      x = bPixelsReversed ? nWidth - 1 - p : p;
    }
    return ImageSample(x, y, s);
  };
  return BuildCtFile(spec);
}

struct IMPORTRESULT {
  int nResult = 0;
  int nError = 0;
  RECT rcRegion{};
  std::vector<DELIVEREDROW> rows;
};

IMPORTRESULT ImportImage(const std::vector<uint8_t>& file, int nDepth, uint32_t dwFlags,
                         RECT rcRegion) {
  FakeHost host;
  host.input = file;
  IMPORTRESULT result;
  EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
  host.block.nBitsPerPixel = nDepth;
  host.block.dwFlags |= dwFlags;
  host.block.rcRegion = rcRegion;
  result.nResult = host.Run(FLTCMD_IMPORT);
  result.nError = host.block.nError;
  result.rcRegion = host.block.rcRegion;
  result.rows = host.rows;
  host.Run(FLTCMD_CLOSE);
  return result;
}

std::vector<DELIVEREDROW> ByRowNumber(std::vector<DELIVEREDROW> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const DELIVEREDROW& a, const DELIVEREDROW& b) { return a.nRow < b.nRow; });
  return rows;
}

// Everything but the sixth argument, which is a pixel count in row order and
// cbLine in transposed files. Rows come in file order, so unless the files
// run the same way only the rows by number and the progress sequence agree.
void ExpectSameImport(const IMPORTRESULT& expected, const IMPORTRESULT& actual, bool bSameOrder) {
  EXPECT_EQ(actual.nResult, 1);
  EXPECT_EQ(actual.nError, expected.nError);
  EXPECT_EQ(actual.rcRegion.left, expected.rcRegion.left);
  EXPECT_EQ(actual.rcRegion.top, expected.rcRegion.top);
  EXPECT_EQ(actual.rcRegion.right, expected.rcRegion.right);
  EXPECT_EQ(actual.rcRegion.bottom, expected.rcRegion.bottom);
  ASSERT_EQ(actual.rows.size(), expected.rows.size());
  for (size_t k = 0; k < expected.rows.size(); ++k) {
    EXPECT_EQ(actual.rows[k].nProgress, expected.rows[k].nProgress) << "delivery " << k;
  }
  const std::vector<DELIVEREDROW> expectedRows =
      bSameOrder ? expected.rows : ByRowNumber(expected.rows);
  const std::vector<DELIVEREDROW> actualRows = bSameOrder ? actual.rows : ByRowNumber(actual.rows);
  for (size_t k = 0; k < expectedRows.size(); ++k) {
    EXPECT_EQ(actualRows[k].nRow, expectedRows[k].nRow) << "row " << k;
    EXPECT_EQ(actualRows[k].nWidth, expectedRows[k].nWidth) << "row " << k;
    EXPECT_EQ(actualRows[k].pixels, expectedRows[k].pixels) << "row " << k;
  }
}

struct SEPARATIONCLASS {
  const char* pszName;
  uint8_t nSeparations;
  uint8_t byMask;
  std::vector<int> depths;
};

struct REQUEST {
  const char* pszName;
  uint32_t dwFlags;
  RECT rcRegion;
};

class CrossCheckTest : public testing::TestWithParam<SEPARATIONCLASS> {};

TEST_P(CrossCheckTest, EveryDirectionImportsTheSameRows) {
  const SEPARATIONCLASS& c = GetParam();
  // Odd and even sizes both ways, so every file has pad bytes in some direction.
  const int aSizes[][2] = {{5, 3}, {4, 7}, {1, 6}};
  const REQUEST aRequests[] = {
      {"whole", 0, RECT{0, 0, 0, 0}},
      {"region", 0, RECT{1, 1, 2, 2}},
      {"region past the edges", 0, RECT{-2, 1, 2, 9}},
      {"single pixel", 0, RECT{0, 2, 0, 2}},
      {"outside", 0, RECT{20, 20, 30, 30}},
      {"shrink", FLTF_SCALED_PREVIEW, RECT{0, 0, 1, 1}},
      {"enlarge", FLTF_SCALED_PLACE, RECT{0, 0, 8, 10}},
      {"wide and low", FLTF_SCALED_IMPORT_MASK, RECT{0, 0, 9, 1}},
      {"same size", FLTF_SCALED_PREVIEW, RECT{0, 0, 4, 2}},
  };
  for (const auto& size : aSizes) {
    const int nWidth = size[0];
    const int nHeight = size[1];
    std::vector<std::vector<uint8_t>> files;
    for (uint8_t byScan = 0; byScan < 8; ++byScan) {
      files.push_back(WriteImage(nWidth, nHeight, c.nSeparations, c.byMask, byScan));
    }
    for (int nDepth : c.depths) {
      for (const REQUEST& request : aRequests) {
        SCOPED_TRACE(testing::Message() << nWidth << " x " << nHeight << ", depth " << nDepth
                                        << ", " << request.pszName);
        const bool bScaled = request.dwFlags != 0;
        const IMPORTRESULT down = ImportImage(files[0], nDepth, request.dwFlags, request.rcRegion);
        const IMPORTRESULT up = ImportImage(files[1], nDepth, request.dwFlags, request.rcRegion);
        ASSERT_EQ(down.nResult, 1);
        ASSERT_FALSE(down.rows.empty());
        for (uint8_t byScan = 1; byScan < 8; ++byScan) {
          SCOPED_TRACE(testing::Message() << "scan direction " << int{byScan});
          const bool bRunsUp = byScan == 1 || byScan == 3 || byScan == 4 || byScan == 5;
          const IMPORTRESULT& expected = bScaled && bRunsUp ? up : down;
          ExpectSameImport(expected,
                           ImportImage(files[byScan], nDepth, request.dwFlags, request.rcRegion),
                           bScaled);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Transposed, CrossCheckTest,
                         testing::Values(SEPARATIONCLASS{"Grey", 1, CTSEP_K, {8, 24, 32}},
                                         SEPARATIONCLASS{"AllFour", 4, 15, {8, 24, 32}},
                                         SEPARATIONCLASS{"MagentaYellowBlack", 3, 14, {24, 32}},
                                         SEPARATIONCLASS{"CyanBlack", 2, 9, {24, 32}},
                                         SEPARATIONCLASS{"CyanMagentaYellow", 3, 7, {24, 32}},
                                         SEPARATIONCLASS{"CyanMagenta", 2, 3, {24, 32}},
                                         SEPARATIONCLASS{"Yellow", 1, CTSEP_Y, {8, 24, 32}},
                                         SEPARATIONCLASS{"NoSeparations", 0, 0, {8, 24, 32}}),
                         [](const testing::TestParamInfo<SEPARATIONCLASS>& info) {
                           return std::string(info.param.pszName);
                         });

// The reference itself: a whole grey import shows the image's grey levels,
// top row last (rows count bottom-up).
TEST(CrossCheckTest, WholeGreyImportShowsTheImage) {
  for (uint8_t byScan = 0; byScan < 8; ++byScan) {
    SCOPED_TRACE(testing::Message() << "scan direction " << int{byScan});
    const IMPORTRESULT result = ImportImage(WriteImage(5, 3, 1, CTSEP_K, byScan), 8, 0, RECT{});
    ASSERT_EQ(result.rows.size(), 3u);
    for (const DELIVEREDROW& row : result.rows) {
      std::vector<uint8_t> expected;
      for (int x = 0; x < 5; ++x) expected.push_back(ImageSample(x, 2 - row.nRow, 0));
      EXPECT_EQ(row.pixels, expected) << "row " << row.nRow;
    }
  }
}

}  // namespace
