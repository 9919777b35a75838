/*
 * Checks which source pixel each line scaler copies to each destination pixel, and that it writes
 * nothing else. A helper scales a line of self-naming pixels and returns the source indexes it
 * finds, which the tests compare with worked lists and a formula. Empty or negative widths bypass
 * the helper and must leave the buffer untouched.
 */
#include "import/scalers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint8_t kSentinel = 0xA5;

struct SCALERCASE {
  LINESCALER pfnScale;
  int nBytes;
};

const SCALERCASE kScalers[] = {{ScaleLine8, 1}, {ScaleLine24, 3}, {ScaleLine32, 4}};

// Source pixel j holds j in each of its bytes (plus the byte's index), so
// every destination pixel names its source.
std::vector<int> Scale(const SCALERCASE& c, int nDstWidth, int nSrcWidth) {
  std::vector<uint8_t> src(static_cast<size_t>(nSrcWidth * c.nBytes));
  for (int j = 0; j < nSrcWidth; ++j)
    for (int b = 0; b < c.nBytes; ++b) src[static_cast<size_t>(j * c.nBytes + b)] = static_cast<uint8_t>(j + 64 * b);
  // One spare pixel at the end keeps a small overrun inside the vector, where the sentinel check
  // can see it.
  std::vector<uint8_t> dst(static_cast<size_t>((nDstWidth + 1) * c.nBytes), kSentinel);
  c.pfnScale(dst.data(), nDstWidth, src.data(), nSrcWidth);
  std::vector<int> sources;
  for (int t = 0; t < nDstWidth; ++t) {
    int j = dst[static_cast<size_t>(t * c.nBytes)];
    for (int b = 1; b < c.nBytes; ++b) EXPECT_EQ(dst[static_cast<size_t>(t * c.nBytes + b)], j + 64 * b);
    sources.push_back(j);
  }
  for (size_t i = static_cast<size_t>(nDstWidth * c.nBytes); i < dst.size(); ++i)
    EXPECT_EQ(dst[i], kSentinel) << "written past the destination";
  return sources;
}

}  // namespace

TEST(Scalers, WorkedCases) {
  for (const SCALERCASE& c : kScalers) {
    EXPECT_EQ(Scale(c, 2, 4), (std::vector<int>{1, 3}));
    EXPECT_EQ(Scale(c, 5, 2), (std::vector<int>{0, 0, 1, 1, 1}));
    EXPECT_EQ(Scale(c, 3, 5), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(Scale(c, 4, 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Scale(c, 0, 4).empty());
  }
}

TEST(Scalers, PixelTIsCeilOfTPlusOneTimesRatioMinusOne) {
  for (const SCALERCASE& c : kScalers) {
    // Widths stop at 40 because a source index must stay below 64: the fourth byte holds j + 192,
    // which has to fit in a byte.
    for (int nSrc = 1; nSrc <= 40; ++nSrc) {
      for (int nDst = 1; nDst <= 40; ++nDst) {
        std::vector<int> sources = Scale(c, nDst, nSrc);
        for (int t = 0; t < nDst; ++t) {
          // Integer ceiling: for 5 to 3, pixel 0 gives (5 + 2) / 3 - 1 = 1 and pixel 2 gives (15 +
          // 2) / 3 - 1 = 4, the last source pixel.
          int nExpected = ((t + 1) * nSrc + nDst - 1) / nDst - 1;
          ASSERT_EQ(sources[static_cast<size_t>(t)], nExpected)
              << c.nBytes << " bytes, " << nSrc << " to " << nDst << ", pixel " << t;
        }
      }
    }
  }
}

TEST(Scalers, NoSourceWritesNothing) {
  uint8_t src[4] = {1, 2, 3, 4};
  for (const SCALERCASE& c : kScalers) {
    std::vector<uint8_t> dst(16, kSentinel);
    c.pfnScale(dst.data(), 3, src, 0);
    c.pfnScale(dst.data(), 3, src, -2);
    c.pfnScale(dst.data(), -1, src, 1);
    EXPECT_EQ(dst, std::vector<uint8_t>(16, kSentinel));
  }
  EXPECT_EQ(GetLineScaler(24), &ScaleLine24);
  EXPECT_EQ(GetLineScaler(1), nullptr);
}
