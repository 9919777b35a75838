// Transposed files (stored lines are image columns) imported through
// FilterEntry: which bytes are sought in which order, and the rows delivered
// with their numbers, widths, sixth argument and progress.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "block/fltclipdata.h"
#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"

namespace {

// BuildThreeLineGreyFile: W = 3, H = 5, padded 6, cbLine 6; data byte d holds 100 + d.
std::vector<uint8_t> SmallFile(uint8_t byScan) { return BuildThreeLineGreyFile(byScan); }

int OpenFile(FakeHost* pHost, std::vector<uint8_t> file) {
  pHost->input = std::move(file);
  return pHost->Run(FLTCMD_OPEN);
}

// Data bytes sought by the import (the open reads the header without seeking).
std::vector<int> SoughtDataBytes(const FakeHost& host) {
  std::vector<int> bytes;
  for (int64_t nOffset : host.SeekOffsets()) bytes.push_back(static_cast<int>(nOffset - 2048));
  return bytes;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct DELIVERY {
  int nRow;
  std::vector<int> dataBytes;  // the data byte each pixel shows, left to right
};

struct SMALLCASE {
  const char* pszName;
  uint8_t byScan;
  uint32_t dwFlags;
  RECT rcRegion;
  RECT rcAfter;
  std::vector<DELIVERY> rows;  // in delivery order
  std::vector<int> progress;
  std::vector<int> sought = {};  // empty: the rows' bytes, in order
};

class SmallFileTest : public testing::TestWithParam<SMALLCASE> {};

TEST_P(SmallFileTest, SeeksAndDelivers) {
  const SMALLCASE& c = GetParam();
  FakeHost host;
  ASSERT_EQ(OpenFile(&host, SmallFile(c.byScan)), 1);
  host.block.dwFlags |= c.dwFlags;
  host.block.rcRegion = c.rcRegion;
  EXPECT_EQ(host.Run(FLTCMD_IMPORT), 1);
  EXPECT_EQ(host.block.nError, 0);
  EXPECT_TRUE(SameRect(host.block.rcRegion, c.rcAfter));

  std::vector<int> sought = c.sought;
  ASSERT_EQ(host.rows.size(), c.rows.size());
  for (size_t k = 0; k < c.rows.size(); ++k) {
    const DELIVEREDROW& row = host.rows[k];
    EXPECT_EQ(row.nRow, c.rows[k].nRow) << "delivery " << k;
    EXPECT_EQ(row.nWidth, static_cast<int>(c.rows[k].dataBytes.size())) << "delivery " << k;
    EXPECT_EQ(row.nDriverValue, 6) << "cbLine, delivery " << k;
    std::vector<uint8_t> expected;
    for (int d : c.rows[k].dataBytes) expected.push_back(static_cast<uint8_t>(100 + d));
    EXPECT_EQ(row.pixels, expected) << "delivery " << k;
    if (c.sought.empty())
      sought.insert(sought.end(), c.rows[k].dataBytes.begin(), c.rows[k].dataBytes.end());
  }
  EXPECT_EQ(host.DeliveredProgress(), c.progress);
  EXPECT_EQ(SoughtDataBytes(host), sought);
  // One read of a single byte for every seek, after the header's.
  std::vector<int64_t> reads = host.ReadSizes();
  ASSERT_EQ(reads.size(), sought.size() + 1);
  for (size_t i = 1; i < reads.size(); ++i) EXPECT_EQ(reads[i], 1);
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
}

constexpr RECT kWhole{0, 0, 0, 0};
constexpr RECT kWholeAfter{0, 0, 2, 4};
constexpr RECT kMiddle{1, 1, 2, 3};
constexpr RECT kOutside{10, 10, 12, 12};

INSTANTIATE_TEST_SUITE_P(
    Transposed, SmallFileTest,
    testing::Values(
        // Position 0 is the bottom row; line 0 is the left column.
        SMALLCASE{
            "Whole4",
            4,
            0,
            kWhole,
            kWholeAfter,
            {{0, {0, 6, 12}}, {1, {1, 7, 13}}, {2, {2, 8, 14}}, {3, {3, 9, 15}}, {4, {4, 10, 16}}},
            {0, 20, 40, 60, 80}},
        // Lines reversed: pixel 0 from the last stored line.
        SMALLCASE{
            "Whole5",
            5,
            0,
            kWhole,
            kWholeAfter,
            {{0, {12, 6, 0}}, {1, {13, 7, 1}}, {2, {14, 8, 2}}, {3, {15, 9, 3}}, {4, {16, 10, 4}}},
            {0, 20, 40, 60, 80}},
        // Pixels reversed: position 0 is the top row, delivered first.
        SMALLCASE{
            "Whole6",
            6,
            0,
            kWhole,
            kWholeAfter,
            {{4, {0, 6, 12}}, {3, {1, 7, 13}}, {2, {2, 8, 14}}, {1, {3, 9, 15}}, {0, {4, 10, 16}}},
            {0, 20, 40, 60, 80}},
        SMALLCASE{
            "Whole7",
            7,
            0,
            kWhole,
            kWholeAfter,
            {{4, {12, 6, 0}}, {3, {13, 7, 1}}, {2, {14, 8, 2}}, {1, {15, 9, 3}}, {0, {16, 10, 4}}},
            {0, 20, 40, 60, 80}},
        SMALLCASE{"Region4",
                  4,
                  0,
                  kMiddle,
                  kMiddle,
                  {{0, {7, 13}}, {1, {8, 14}}, {2, {9, 15}}},
                  {0, 33, 67}},
        SMALLCASE{"Region5",
                  5,
                  0,
                  kMiddle,
                  kMiddle,
                  {{0, {7, 1}}, {1, {8, 2}}, {2, {9, 3}}},
                  {0, 33, 67}},
        SMALLCASE{"Region6",
                  6,
                  0,
                  kMiddle,
                  kMiddle,
                  {{2, {7, 13}}, {1, {8, 14}}, {0, {9, 15}}},
                  {0, 33, 67}},
        SMALLCASE{"Region7",
                  7,
                  0,
                  kMiddle,
                  kMiddle,
                  {{2, {7, 1}}, {1, {8, 2}}, {0, {9, 3}}},
                  {0, 33, 67}},
        // Cut at the last column and row.
        SMALLCASE{"RegionPastTheEdge4",
                  4,
                  0,
                  RECT{2, 3, 8, 9},
                  RECT{2, 3, 8, 9},
                  {{0, {12}}, {1, {13}}},
                  {0, 50}},
        // One pixel wide and high is a region of its own.
        SMALLCASE{"OnePixel7", 7, 0, RECT{2, 4, 2, 4}, RECT{2, 4, 2, 4}, {{0, {4}}}, {0}},
        // Wholly outside: the top-left pixel.
        SMALLCASE{"Outside4", 4, 0, kOutside, kOutside, {{0, {4}}}, {0}},
        SMALLCASE{"Outside5", 5, 0, kOutside, kOutside, {{0, {16}}}, {0}},
        SMALLCASE{"Outside6", 6, 0, kOutside, kOutside, {{0, {0}}}, {0}},
        // Scaled to 2 x 2: positions 0 and 3 only, gathered pixels 1 and 2.
        SMALLCASE{"Shrink4",
                  4,
                  FLTF_SCALED_PREVIEW,
                  RECT{0, 0, 1, 1},
                  RECT{0, 0, 1, 1},
                  {{0, {6, 12}}, {1, {9, 15}}},
                  {0, 50},
                  {0, 6, 12, 3, 9, 15}},
        SMALLCASE{"Shrink5",
                  5,
                  FLTF_SCALED_PREVIEW,
                  RECT{0, 0, 1, 1},
                  RECT{0, 0, 1, 1},
                  {{0, {6, 0}}, {1, {9, 3}}},
                  {0, 50},
                  {12, 6, 0, 15, 9, 3}},
        SMALLCASE{"Shrink6",
                  6,
                  FLTF_SCALED_PLACE,
                  RECT{0, 0, 1, 1},
                  RECT{0, 0, 1, 1},
                  {{1, {6, 12}}, {0, {9, 15}}},
                  {0, 50},
                  {0, 6, 12, 3, 9, 15}},
        SMALLCASE{"Shrink7",
                  7,
                  FLTF_SCALED_IMPORT_MASK,
                  RECT{5, 5, 6, 6},
                  RECT{5, 5, 6, 6},
                  {{1, {6, 0}}, {0, {9, 3}}},
                  {0, 50},
                  {12, 6, 0, 15, 9, 3}},
        // Scaled to 3 x 10: each position read once and delivered twice.
        SMALLCASE{"Enlarge4",
                  4,
                  FLTF_SCALED_PREVIEW,
                  RECT{0, 0, 2, 9},
                  RECT{0, 0, 2, 9},
                  {{0, {0, 6, 12}},
                   {1, {0, 6, 12}},
                   {2, {1, 7, 13}},
                   {3, {1, 7, 13}},
                   {4, {2, 8, 14}},
                   {5, {2, 8, 14}},
                   {6, {3, 9, 15}},
                   {7, {3, 9, 15}},
                   {8, {4, 10, 16}},
                   {9, {4, 10, 16}}},
                  {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
                  {0, 6, 12, 1, 7, 13, 2, 8, 14, 3, 9, 15, 4, 10, 16}},
        // 5 x 7, enlarged both ways, rows from the top down.
        SMALLCASE{"Enlarge6",
                  6,
                  FLTF_SCALED_PREVIEW,
                  RECT{0, 0, 4, 6},
                  RECT{0, 0, 4, 6},
                  {{6, {0, 6, 6, 12, 12}},
                   {5, {1, 7, 7, 13, 13}},
                   {4, {2, 8, 8, 14, 14}},
                   {3, {2, 8, 8, 14, 14}},
                   {2, {3, 9, 9, 15, 15}},
                   {1, {4, 10, 10, 16, 16}},
                   {0, {4, 10, 10, 16, 16}}},
                  {0, 14, 29, 43, 57, 71, 86},
                  {0, 6, 12, 1, 7, 13, 2, 8, 14, 3, 9, 15, 4, 10, 16}}),
    [](const testing::TestParamInfo<SMALLCASE>& info) { return std::string(info.param.pszName); });

TEST(TransposedImportTest, SingleStoredLineGivesOnePixelRows) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 4;
  spec.nLines = 1;
  spec.byScanDirection = 4;
  FakeHost host;
  ASSERT_EQ(OpenFile(&host, BuildCtFile(spec)), 1);
  EXPECT_EQ(host.Run(FLTCMD_IMPORT), 1);
  EXPECT_EQ(host.DeliveredRowNumbers(), (std::vector<int>{0, 1, 2, 3}));
  for (size_t k = 0; k < host.rows.size(); ++k) {
    EXPECT_EQ(host.rows[k].nWidth, 1);
    EXPECT_EQ(host.rows[k].nDriverValue, 4);
    EXPECT_EQ(host.rows[k].pixels,
              (std::vector<uint8_t>{PatternSample(0, 0, static_cast<int>(k))}));
  }
  EXPECT_EQ(SoughtDataBytes(host), (std::vector<int>{0, 1, 2, 3}));
  host.Run(FLTCMD_CLOSE);
}

// Files of 2 stored lines of 3 pixels whose separations are constant, read at
// every host depth: the pixel each separation class gives, and how many samples
// a pixel costs.
struct DEPTHCASE {
  const char* pszName;
  uint8_t nSeparations;
  uint8_t byMask;
  int nDepth;
  std::vector<uint8_t> samples;  // by separation index
  std::vector<uint8_t> pixel;
  int nSamplesPerPixel;
};

class DepthTest : public testing::TestWithParam<DEPTHCASE> {};

TEST_P(DepthTest, EveryPixelFromItsSamples) {
  const DEPTHCASE& c = GetParam();
  CTFILESPEC spec;
  spec.nPixelsPerLine = 3;
  spec.nLines = 2;
  spec.nSeparations = c.nSeparations;
  spec.bySeparationMask = c.byMask;
  spec.byScanDirection = 5;
  std::vector<uint8_t> samples = c.samples;
  spec.sample = [samples](int, int s, int) { return samples[static_cast<size_t>(s)]; };
  FakeHost host;
  ASSERT_EQ(OpenFile(&host, BuildCtFile(spec)), 1);
  host.block.nBitsPerPixel = c.nDepth;
  EXPECT_EQ(host.Run(FLTCMD_IMPORT), 1);
  EXPECT_EQ(host.block.nError, 0);
  ASSERT_EQ(host.rows.size(), 3u);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
  for (const DELIVEREDROW& row : host.rows) {
    EXPECT_EQ(row.nDriverValue, 4 * c.nSeparations);
    EXPECT_EQ(row.pixels, expected);
  }
  EXPECT_EQ(host.CallCount(CALLBACK_KIND::SEEK), 6 * c.nSamplesPerPixel);
  host.Run(FLTCMD_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(
    Transposed, DepthTest,
    testing::Values(
        // The grey level as stored, as the row-order and 24-bit imports give it.
        DEPTHCASE{"Grey8", 1, CTSEP_K, 8, {30}, {30}, 1},
        DEPTHCASE{"Grey24", 1, CTSEP_K, 24, {30}, {30, 30, 30}, 3},
        DEPTHCASE{"Grey32", 1, CTSEP_K, 32, {30}, {0, 0, 0, 225}, 1},
        DEPTHCASE{"Cmyk24", 4, 15, 24, {200, 180, 230, 100}, {75, 25, 45}, 6},
        DEPTHCASE{"Cmyk32", 4, 15, 32, {200, 180, 230, 100}, {55, 75, 25, 155}, 4},
        DEPTHCASE{"Cmyk8", 4, 15, 8, {200, 180, 230, 100}, {200}, 1},
        // Black with some colours: an absent colour takes the black byte.
        DEPTHCASE{"MagentaYellowBlack24", 3, 14, 24, {200, 150, 100}, {0, 45, 100}, 5},
        DEPTHCASE{"CyanBlack24", 2, 9, 24, {200, 100}, {100, 100, 45}, 4},
        DEPTHCASE{"CyanBlack32", 2, 9, 32, {200, 100}, {55, 0, 0, 155}, 2},
        // Without black an absent colour is no ink.
        DEPTHCASE{"CyanMagenta24", 2, 3, 24, {12, 34}, {255, 34, 12}, 2},
        DEPTHCASE{"CyanMagentaYellow24", 3, 7, 24, {12, 34, 56}, {56, 34, 12}, 3},
        DEPTHCASE{"CyanMagentaYellow32", 3, 7, 32, {12, 34, 56}, {243, 221, 199, 0}, 3},
        DEPTHCASE{"Yellow24", 1, CTSEP_Y, 24, {40}, {40, 255, 255}, 1},
        // No separations: empty stored lines, nothing read.
        DEPTHCASE{"Empty32", 0, 0, 32, {}, {0, 0, 0, 0}, 0},
        DEPTHCASE{"Empty24", 0, 0, 24, {}, {255, 255, 255}, 0},
        DEPTHCASE{"Empty8", 0, 0, 8, {}, {255}, 0}),
    [](const testing::TestParamInfo<DEPTHCASE>& info) { return std::string(info.param.pszName); });

}  // namespace
