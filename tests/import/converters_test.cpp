#include "import/converters.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/ink_model.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;  // what the destination held before

CTINFO InfoFor(unsigned nMask) {
  CTINFO info{};
  info.bySeparationMask = static_cast<uint8_t>(nMask);
  info.nSeparations = static_cast<uint8_t>(std::popcount(nMask));
  return info;
}

// Stored byte of the separation of bit nBit at position p, from the line.
int StoredByte(const std::vector<uint8_t>& line, unsigned nMask, int nBit, int n, int p) {
  if ((nMask & (1u << nBit)) == 0) return -1;
  int s = std::popcount(nMask & ((1u << nBit) - 1));
  return line[static_cast<size_t>(s * n + p)];
}

// Source pixel p at nDepth by the ink model; a 32-bit converter leaves the
// byte of an absent separation as it was.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& line, unsigned nMask, int n, int p,
                               int nDepth) {
  std::array<int, 4> anStored{};
  for (int nBit = 0; nBit < 4; ++nBit) anStored[nBit] = StoredByte(line, nMask, nBit, n, p);
  std::vector<uint8_t> pixel = ModelHostPixel(anStored, nDepth);
  if (nDepth == 32) {
    for (int nBit = 0; nBit < 4; ++nBit)
      if (anStored[nBit] < 0) pixel[nBit] = kSentinel;
  }
  return pixel;
}

std::vector<uint8_t> MakeLine(unsigned nMask, int n) {
  std::vector<uint8_t> line(static_cast<size_t>(std::popcount(nMask) * n) + 1);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 37 + 11);
  return line;
}

struct COLOURCASE {
  const char* pszName;
  LINECONVERTER pfnConvert;
  int nBytes;
  bool bMirrored;
};

const COLOURCASE kColourCases[] = {
    {"UnpackBgr", UnpackBgr, 3, false},
    {"UnpackBgrMirrored", UnpackBgrMirrored, 3, true},
    {"UnpackCmyk", UnpackCmyk, 4, false},
    {"UnpackCmykMirrored", UnpackCmykMirrored, 4, true},
};

}  // namespace

// Every mask the header check accepts, every line length the drivers can pass
// (vector bodies and tails included), against the reference.
TEST(ColourConverters, MatchTheReferenceForEveryMask) {
  for (const COLOURCASE& c : kColourCases) {
    for (unsigned nMask = 0; nMask < 16; ++nMask) {
      for (int n : {1, 2, 6, 16, 34, 66}) {
        SCOPED_TRACE(testing::Message() << c.pszName << " mask " << nMask << " n " << n);
        CTINFO info = InfoFor(nMask);
        std::vector<uint8_t> line = MakeLine(nMask, n);
        std::vector<uint8_t> dst(static_cast<size_t>((n + 1) * c.nBytes), kSentinel);
        c.pfnConvert(dst.data(), line.data(), n, &info);
        for (int i = 0; i < n; ++i) {
          int p = c.bMirrored ? n - 1 - i : i;
          std::vector<uint8_t> expected = Reference(line, nMask, n, p, 8 * c.nBytes);
          std::vector<uint8_t> got(dst.begin() + i * c.nBytes, dst.begin() + (i + 1) * c.nBytes);
          ASSERT_EQ(got, expected) << "pixel " << i;
        }
        std::vector<uint8_t> spare(dst.end() - c.nBytes, dst.end());
        EXPECT_EQ(spare, std::vector<uint8_t>(static_cast<size_t>(c.nBytes), kSentinel));
      }
    }
  }
}

TEST(ColourConverters, WriteNothingForEmptyLines) {
  CTINFO info = InfoFor(15);
  std::vector<uint8_t> line(8, 0);
  for (const COLOURCASE& c : kColourCases) {
    for (int n : {0, -1}) {
      std::vector<uint8_t> dst(8, kSentinel);
      c.pfnConvert(dst.data(), line.data(), n, &info);
      EXPECT_EQ(dst, std::vector<uint8_t>(8, kSentinel)) << c.pszName << " n " << n;
    }
  }
  // Mask 0: a line without separations writes nothing at 32 bits.
  CTINFO none = InfoFor(0);
  std::vector<uint8_t> dst(8, kSentinel);
  UnpackCmyk(dst.data(), line.data(), 2, &none);
  EXPECT_EQ(dst, std::vector<uint8_t>(8, kSentinel));
}

TEST(UnpackBgr, WorkedValues) {
  struct CASE {
    unsigned nMask;
    std::vector<uint8_t> line;  // one pixel, n = 1: a byte per separation present
    std::vector<uint8_t> bgr;
  };
  const CASE cases[] = {
      {15, {200, 255, 255, 100}, {100, 100, 45}},  // cyan ink 55 + black ink 155
      {15, {255, 255, 255, 100}, {100, 100, 100}},
      {15, {200, 255, 255, 255}, {255, 255, 200}},
      {11, {200, 180, 100}, {100, 25, 45}},  // cyan, magenta, black: blue is black
      {14, {180, 90, 100}, {0, 25, 100}},    // magenta, yellow, black: red is black
      {8, {77}, {77, 77, 77}},               // black alone
      {3, {200, 180}, {255, 180, 200}},      // no black, no yellow: blue has no ink
      {0, {}, {255, 255, 255}},              // no separations: blank
  };
  for (const CASE& c : cases) {
    CTINFO info = InfoFor(c.nMask);
    std::vector<uint8_t> line = c.line;
    line.push_back(0);
    std::vector<uint8_t> dst(3, kSentinel);
    UnpackBgr(dst.data(), line.data(), 1, &info);
    EXPECT_EQ(dst, c.bgr) << "mask " << c.nMask;
  }
}

TEST(UnpackCmyk, CyanAndBlackWriteBytesZeroAndThreeOnly) {
  CTINFO info = InfoFor(CTSEP_C | CTSEP_K);
  const uint8_t line[4] = {255, 10, 0, 200};  // cyan of 2 pixels, then black
  std::vector<uint8_t> dst(8, kSentinel);
  UnpackCmyk(dst.data(), line, 2, &info);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, kSentinel, kSentinel, 255, 245, kSentinel, kSentinel, 55}));
}

TEST(GreyConverters, CopyTheFirstSeparationUnchanged) {
  const uint8_t line[6] = {10, 20, 30, 40, 50, 0};  // five pixels and the pad byte
  std::vector<uint8_t> dst(7, kSentinel);
  CopyLineMirrored(dst.data(), line, 6, nullptr);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 50, 40, 30, 20, 10, kSentinel}));
  CopyLine(dst.data(), line, 6);
  EXPECT_EQ(dst, (std::vector<uint8_t>{10, 20, 30, 40, 50, 0, kSentinel}));

  std::vector<uint8_t> lineLong(67);
  for (size_t i = 0; i < lineLong.size(); ++i) lineLong[i] = static_cast<uint8_t>(i * 5);
  std::vector<uint8_t> reversed(67, kSentinel);
  CopyLineMirrored(reversed.data(), lineLong.data(), 66, nullptr);
  for (int i = 0; i < 66; ++i) ASSERT_EQ(reversed[i], lineLong[65 - i]) << i;
  EXPECT_EQ(reversed[66], kSentinel);

  std::vector<uint8_t> untouched(4, kSentinel);
  CopyLine(untouched.data(), line, 0);
  CopyLineMirrored(untouched.data(), line, -3, nullptr);
  EXPECT_EQ(untouched, std::vector<uint8_t>(4, kSentinel));
}

TEST(GetLineConverter, ByDepthAndPixelOrder) {
  EXPECT_EQ(GetLineConverter(8, 0), &CopyLine);
  EXPECT_EQ(GetLineConverter(8, CTSCAN_PIXELS_REVERSED | CTSCAN_LINES_REVERSED), &CopyLineMirrored);
  EXPECT_EQ(GetLineConverter(24, CTSCAN_LINES_REVERSED), &UnpackBgr);
  EXPECT_EQ(GetLineConverter(24, CTSCAN_PIXELS_REVERSED), &UnpackBgrMirrored);
  EXPECT_EQ(GetLineConverter(32, 0), &UnpackCmyk);
  EXPECT_EQ(GetLineConverter(32, CTSCAN_PIXELS_REVERSED), &UnpackCmykMirrored);
  EXPECT_EQ(GetLineConverter(16, 0), nullptr);
}
