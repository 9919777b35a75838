// The gatherers on their own: which bytes they seek, in which order, and the
// pixels they make of them.
#include "import/gatherers.h"

#include <gtest/gtest.h>

#include <vector>

#include "ct/ctformat.h"
#include "tests/support/fake_host.h"

namespace {

// Readable offsets: sample of output line i in separation s lies at
// kBase + s * kPadded + i * kStride (or nWidth - 1 - i for a Reversed gatherer).
constexpr int32_t kBase = 2051;
constexpr int32_t kPadded = 10;
constexpr int32_t kStride = 100;

struct GATHERHOST {
  FakeHost host;
  CTINFO info{};

  GATHERHOST(uint8_t nSeparations, uint8_t byMask, int32_t nWidth) {
    info.nSeparations = nSeparations;
    info.bySeparationMask = byMask;
    host.block.pFilterData = &info;
    host.block.nWidth = nWidth;
    host.input.assign(4096, 0);
    for (size_t i = 0; i < host.input.size(); ++i) host.input[i] = static_cast<uint8_t>(i * 7);
  }
  ~GATHERHOST() { host.block.pFilterData = nullptr; }

  // Seek offsets relative to kBase; every seek is followed by a one-byte read.
  std::vector<int64_t> RelativeSeeks() const {
    std::vector<int64_t> offsets;
    for (size_t i = 0; i < host.calls.size(); ++i) {
      const CALLRECORD& call = host.calls[i];
      if (call.kind != CALLBACK_KIND::SEEK) continue;
      EXPECT_EQ(call.args[1], 0);
      EXPECT_LT(i + 1, host.calls.size());
      if (i + 1 < host.calls.size()) {
        EXPECT_EQ(host.calls[i + 1].kind, CALLBACK_KIND::READ);
        EXPECT_EQ(host.calls[i + 1].args[0], 1);
      }
      offsets.push_back(call.args[0] - kBase);
    }
    return offsets;
  }
};

struct ORDERCASE {
  const char* pszName;
  GATHERPROC pfnGather;
  uint8_t nSeparations;
  uint8_t byMask;
  int32_t nWidth;
  int32_t nCount;
  std::vector<int64_t> seeks;  // relative to kBase
};

class GatherOrderTest : public testing::TestWithParam<ORDERCASE> {};

TEST_P(GatherOrderTest, SeeksEverySampleOnceInOrder) {
  const ORDERCASE& c = GetParam();
  GATHERHOST gh(c.nSeparations, c.byMask, c.nWidth);
  std::vector<uint8_t> row(16, 0);
  EXPECT_EQ(c.pfnGather(row.data(), &gh.host.block, kStride, c.nCount, kPadded, kBase), 1);
  EXPECT_EQ(gh.RelativeSeeks(), c.seeks);
  EXPECT_EQ(gh.host.CallCount(CALLBACK_KIND::READ), gh.host.CallCount(CALLBACK_KIND::SEEK));
}

INSTANTIATE_TEST_SUITE_P(
    Gatherers, GatherOrderTest,
    testing::Values(
        ORDERCASE{"Gray", GatherGray, 1, CTSEP_K, 9, 3, {0, 100, 200}},
        // Reversed counts lines down from nWidth - 1, whatever the count.
        ORDERCASE{"GrayReversed", GatherGrayReversed, 1, CTSEP_K, 5, 3, {400, 300, 200}},
        // Channels cyan, magenta, yellow; each colour sample, then the black one.
        ORDERCASE{"BgrAllFour",
                  GatherBgr,
                  4,
                  15,
                  2,
                  2,
                  {0, 30, 100, 130, 10, 30, 110, 130, 20, 30, 120, 130}},
        ORDERCASE{"BgrAllFourReversed",
                  GatherBgrReversed,
                  4,
                  15,
                  3,
                  2,
                  {200, 230, 100, 130, 210, 230, 110, 130, 220, 230, 120, 130}},
        // Cyan absent: black alone for it; magenta separation 0, yellow 1, black 2.
        ORDERCASE{"BgrMagentaYellowBlack", GatherBgr, 3, 14, 1, 1, {20, 0, 20, 10, 20}},
        ORDERCASE{"BgrBlackAlone", GatherBgr, 1, CTSEP_K, 2, 2, {0, 100, 0, 100, 0, 100}},
        // No black: absent channels read nothing.
        ORDERCASE{"BgrCyanMagenta", GatherBgr, 2, 3, 2, 2, {0, 100, 10, 110}},
        ORDERCASE{"BgrNoSeparations", GatherBgr, 0, 0, 2, 2, {}},
        ORDERCASE{"CmykCyanBlack", GatherCmyk, 2, 9, 2, 2, {0, 100, 10, 110}},
        ORDERCASE{"CmykCyanBlackReversed", GatherCmykReversed, 2, 9, 4, 2, {300, 200, 310, 210}},
        ORDERCASE{"CmykAllFour", GatherCmyk, 4, 15, 1, 1, {0, 10, 20, 30}},
        ORDERCASE{"CmykNoSeparations", GatherCmyk, 0, 0, 2, 2, {}},
        ORDERCASE{"GrayNoSeparations", GatherGray, 0, 0, 2, 2, {}},
        ORDERCASE{"CountZero", GatherBgr, 4, 15, 3, 0, {}},
        ORDERCASE{"CountNegative", GatherCmykReversed, 4, 15, 3, -2, {}}),
    [](const testing::TestParamInfo<ORDERCASE>& info) { return std::string(info.param.pszName); });

struct VALUECASE {
  const char* pszName;
  GATHERPROC pfnGather;
  uint8_t nSeparations;
  uint8_t byMask;
  std::vector<uint8_t> samples;  // by separation index
  std::vector<uint8_t> pixel;    // 0xAA: not written
};

class GatherValueTest : public testing::TestWithParam<VALUECASE> {};

TEST_P(GatherValueTest, MakesThePixelOfItsSamples) {
  const VALUECASE& c = GetParam();
  GATHERHOST gh(c.nSeparations, c.byMask, 1);
  for (size_t s = 0; s < c.samples.size(); ++s) gh.host.input[kBase + s * kPadded] = c.samples[s];
  std::vector<uint8_t> row(c.pixel.size(), 0xAA);
  EXPECT_EQ(c.pfnGather(row.data(), &gh.host.block, kStride, 1, kPadded, kBase), 1);
  EXPECT_EQ(row, c.pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Gatherers, GatherValueTest,
    testing::Values(
        // The grey level itself, not its complement.
        VALUECASE{"GrayStoredByte", GatherGray, 1, CTSEP_K, {77}, {77}},
        VALUECASE{"GrayReversedStoredByte", GatherGrayReversed, 1, CTSEP_K, {0}, {0}},
        // Inks of colour and black add, clipped at full ink.
        VALUECASE{"BgrAllFour", GatherBgr, 4, 15, {200, 180, 230, 100}, {75, 25, 45}},
        VALUECASE{"BgrNoBlackInk", GatherBgr, 4, 15, {200, 50, 230, 255}, {230, 50, 200}},
        VALUECASE{"BgrClipped", GatherBgr, 4, 15, {10, 20, 30, 40}, {0, 0, 0}},
        VALUECASE{"BgrMagentaYellowBlack", GatherBgr, 3, 14, {200, 150, 100}, {0, 45, 100}},
        VALUECASE{"BgrBlackAlone", GatherBgrReversed, 1, CTSEP_K, {90}, {90, 90, 90}},
        // Without black an absent colour is no ink.
        VALUECASE{"BgrCyanMagenta", GatherBgr, 2, 3, {12, 34}, {255, 34, 12}},
        VALUECASE{"BgrYellowAlone", GatherBgr, 1, CTSEP_Y, {40}, {40, 255, 255}},
        VALUECASE{"BgrNoSeparations", GatherBgr, 0, 0, {}, {255, 255, 255}},
        VALUECASE{"GrayNoSeparations", GatherGrayReversed, 0, 0, {}, {255}},
        VALUECASE{"CmykCyanBlack", GatherCmyk, 2, 9, {200, 100}, {55, 0xAA, 0xAA, 155}},
        VALUECASE{"CmykAllFour", GatherCmykReversed, 4, 15, {0, 255, 1, 254}, {255, 0, 254, 1}},
        VALUECASE{"CmykMagentaYellow", GatherCmyk, 2, 6, {10, 20}, {0xAA, 245, 235, 0xAA}}),
    [](const testing::TestParamInfo<VALUECASE>& info) { return std::string(info.param.pszName); });

TEST(GatherFailureTest, StopsAtTheFirstSampleNotRead) {
  GATHERHOST gh(4, 15, 2);
  gh.host.readFault.nFailAt = 3;  // the cyan sample of pixel 1
  std::vector<uint8_t> row(12, 0);
  EXPECT_EQ(GatherBgr(row.data(), &gh.host.block, kStride, 2, kPadded, kBase), 0);
  EXPECT_EQ(gh.RelativeSeeks(), (std::vector<int64_t>{0, 30, 100}));
  EXPECT_EQ(gh.host.CallCount(CALLBACK_KIND::READ), 3);
}

TEST(GatherFailureTest, InputEndingBeforeTheSampleFails) {
  GATHERHOST gh(1, CTSEP_K, 3);
  gh.host.input.resize(kBase + 150);  // line 2 lies past the end
  std::vector<uint8_t> row(3, 0);
  EXPECT_EQ(GatherGray(row.data(), &gh.host.block, kStride, 3, kPadded, kBase), 0);
  EXPECT_EQ(gh.RelativeSeeks(), (std::vector<int64_t>{0, 100, 200}));
  EXPECT_EQ(GatherCmykReversed(row.data(), &gh.host.block, kStride, 1, kPadded, kBase), 0);
}

}  // namespace
