/*
 * Runs the line packers on small rows of known pixels and compares every stored byte with literal
 * or recomputed values. The input rows hold a pixel's bytes side by side, while a stored line
 * holds one whole separation after another, each padded to an even width. Pack carries most of the
 * tests: it hands the packer a pre-filled buffer, checks the guard bytes behind the line and
 * returns the line itself for comparison. Widths come in both parities because the even and odd
 * packers are separate functions, and the caller must pick the one that fits.
 */
#include "export/packers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Not zero, so that a pad byte the packer wrote as 0 can be told from one it left alone.
constexpr uint8_t kUnwritten = 0xA5;
constexpr int kGuard = 8;  // bytes after cbLine that no packer may touch

// Adds the lowest bit to round up to an even count: 5 gives 6, while 4 stays 4.
int PaddedOf(int nWidth) { return nWidth + (nWidth & 1); }

// Runs a packer on a line that still holds an earlier row's bytes (kUnwritten)
// and checks that it wrote exactly cbLine bytes: returns those bytes.
std::vector<uint8_t> Pack(PACKLINEPROC pfnPack, const std::vector<uint8_t>& row, int nWidth,
                          int cbLine) {
  std::vector<uint8_t> line(static_cast<size_t>(cbLine + kGuard), kUnwritten);
  pfnPack(line.data(), row.data(), nWidth);
  for (int i = cbLine; i < cbLine + kGuard; ++i) {
    EXPECT_EQ(line[static_cast<size_t>(i)], kUnwritten) << "wrote past cbLine at byte " << i;
  }
  // Only the guard is checked here. A byte skipped inside the line comes back as 0xA5, for the
  // caller's comparison to find.
  line.resize(static_cast<size_t>(cbLine));
  return line;
}

// Pixel x of a test row: every byte differs from its neighbours and from the
// same byte of the next pixel.
uint8_t RowByte(int x, int nByte) { return static_cast<uint8_t>(17 * x + 61 * nByte + 3); }

std::vector<uint8_t> MakeRow(int nWidth, int nBytesPerPixel) {
  std::vector<uint8_t> row(static_cast<size_t>(nWidth * nBytesPerPixel));
  for (int x = 0; x < nWidth; ++x)
    for (int b = 0; b < nBytesPerPixel; ++b)
      row[static_cast<size_t>(x * nBytesPerPixel + b)] = RowByte(x, b);
  return row;
}

TEST(Packers, WorkedBgrValuesGiveTheirStoredSeparations) {
  struct CASE {
    std::array<uint8_t, 3> bgr;
    std::array<uint8_t, 4> cmyk;  // stored samples
  };
  const CASE cases[] = {
      {{255, 255, 255}, {255, 255, 255, 255}},                                           // white
      {{0, 0, 0}, {255, 255, 255, 0}},                                                   // black
      {{0, 0, 255}, {255, 0, 0, 255}},                                                   // pure red
      {{50, 100, 200}, {255, 155, 105, 200}},  {{128, 128, 128}, {255, 255, 255, 128}},  // mid grey
      {{10, 250, 3}, {8, 255, 15, 250}},  // green the largest
  };
  // Two consecutive widths give one of each parity however many cases there are. With these six,
  // width 6 runs them all and width 5 leaves out the last.
  constexpr int kCases = static_cast<int>(std::size(cases));
  // All cases in one row, once at an even and once at an odd width.
  for (int nWidth : {kCases, kCases - 1}) {
    std::vector<uint8_t> row;
    for (int x = 0; x < nWidth; ++x)
      row.insert(row.end(), cases[x].bgr.begin(), cases[x].bgr.end());
    int nPadded = PaddedOf(nWidth);
    PACKLINEPROC pfnPack = (nWidth & 1) ? PackBgrAsCmykOdd : PackBgrAsCmyk;
    // Width 5 pads to 6, so the four separations take 24 bytes and start at 0, 6, 12 and 18.
    std::vector<uint8_t> line = Pack(pfnPack, row, nWidth, 4 * nPadded);
    for (int x = 0; x < nWidth; ++x)
      for (int s = 0; s < 4; ++s)
        EXPECT_EQ(line[static_cast<size_t>(s * nPadded + x)], cases[x].cmyk[static_cast<size_t>(s)])
            << "width " << nWidth << ", pixel " << x << ", separation " << s;
  }
}

TEST(Packers, CmykThreeWideIsSixteenBytesWithFourZeroPads) {
  std::vector<uint8_t> row = {0, 1, 2, 3, 10, 11, 12, 13, 255, 254, 253, 252};
  std::vector<uint8_t> line = Pack(PackCmykOdd, row, 3, 16);
  // Each sample is 255 minus the ink byte, gathered by separation: the first bytes 0, 10, 255
  // become 255, 245, 0. The 0 after them is the pad, not a sample.
  const std::vector<uint8_t> expected = {255, 245, 0, 0, 254, 244, 1, 0,
                                         253, 243, 2, 0, 252, 242, 3, 0};
  EXPECT_EQ(line, expected);
}

TEST(Packers, CmykFourWideIsSixteenBytesWithoutPads) {
  std::vector<uint8_t> row = {0, 1, 2, 3, 10, 11, 12, 13, 255, 254, 253, 252, 7, 7, 7, 7};
  std::vector<uint8_t> line = Pack(PackCmyk, row, 4, 16);
  // The fourth pixel's samples, 255 - 7 = 248, stand where the three-pixel line has its pads, so
  // both lines are 16 bytes long.
  const std::vector<uint8_t> expected = {255, 245, 0, 248, 254, 244, 1, 248,
                                         253, 243, 2, 248, 252, 242, 3, 248};
  EXPECT_EQ(line, expected);
}

// Every packer at even and odd widths: each separation holds its samples at
// s * padded + x, an odd width ends every separation with a zero pad byte, and
// nothing outside cbLine is written.
TEST(Packers, LineLayoutPerDepthAndWidth) {
  struct CASE {
    const char* pszName;
    PACKLINEPROC pfnPack;
    int nBytesPerPixel;
    int nSeparations;
    bool bOdd;
  };
  const CASE cases[] = {
      {"CopyLineEven", CopyLineEven, 1, 1, false},
      {"CopyLinePadded", CopyLinePadded, 1, 1, true},
      {"PackCmyk", PackCmyk, 4, 4, false},
      {"PackCmykOdd", PackCmykOdd, 4, 4, true},
      {"PackBgrAsCmyk", PackBgrAsCmyk, 3, 4, false},
      {"PackBgrAsCmykOdd", PackBgrAsCmykOdd, 3, 4, true},
  };
  for (const CASE& c : cases) {
    for (int nWidth : {1, 2, 3, 4, 7, 8, 33, 64, 101}) {
      // Each packer is run only at widths of its own parity.
      if (((nWidth & 1) != 0) != c.bOdd) continue;
      SCOPED_TRACE(testing::Message() << c.pszName << " width " << nWidth);
      int nPadded = PaddedOf(nWidth);
      std::vector<uint8_t> row = MakeRow(nWidth, c.nBytesPerPixel);
      std::vector<uint8_t> line = Pack(c.pfnPack, row, nWidth, c.nSeparations * nPadded);
      for (int s = 0; s < c.nSeparations; ++s) {
        for (int x = 0; x < nWidth; ++x) {
          uint8_t byExpected = 0;
          if (c.nBytesPerPixel == 1) {
            byExpected = RowByte(x, 0);
          } else if (c.nBytesPerPixel == 4) {
            byExpected = static_cast<uint8_t>(255 - RowByte(x, s));
          } else {
            // Plain ints, because the black term can go below zero before the sum. Pixel 0 has b =
            // 3, g = 64, r = 125, so mx = 125 and the terms are 125, 64, 3 and -5; adding 255 -
            // 125 = 130 gives 255, 194, 133 and 125.
            int b = RowByte(x, 0), g = RowByte(x, 1), r = RowByte(x, 2);
            int mx = std::max({r, g, b});
            const int channel[4] = {r, g, b, 2 * mx - 255};  // black comes out as mx
            byExpected = static_cast<uint8_t>(channel[s] + 255 - mx);
          }
          ASSERT_EQ(line[static_cast<size_t>(s * nPadded + x)], byExpected)
              << "separation " << s << ", pixel " << x;
        }
        if (c.bOdd) {
          EXPECT_EQ(line[static_cast<size_t>(s * nPadded + nWidth)], 0) << "pad, separation " << s;
        }
      }
    }
  }
}

// Grey bytes are stored as they are, without the 255-minus step of the four-separation packers.
TEST(Packers, OnePixelGreyLineIsTheIndexAndAZero) {
  EXPECT_EQ(Pack(CopyLinePadded, {77}, 1, 2), (std::vector<uint8_t>{77, 0}));
}

// The table is a fourth argument that Pack cannot pass on, so this test sets up its own buffer and
// guard. One function serves both parities here: width 4 fills 4 bytes and width 5 fills 6. The
// pad must be a plain 0; sent through this reversed table it would come out as 255.
TEST(Packers, GreyLevelsGoThroughTheTable) {
  std::array<uint8_t, 256> levels{};
  for (int i = 0; i < 256; ++i) levels[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> row = {0, 1, 128, 255, 200};
  for (int nWidth : {4, 5}) {
    std::vector<uint8_t> line(static_cast<size_t>(PaddedOf(nWidth) + kGuard), kUnwritten);
    PackGreyLevels(line.data(), row.data(), nWidth, levels.data());
    std::vector<uint8_t> expected = nWidth == 4 ? std::vector<uint8_t>{255, 254, 127, 0}
                                                : std::vector<uint8_t>{255, 254, 127, 0, 55, 0};
    expected.resize(expected.size() + kGuard, kUnwritten);
    EXPECT_EQ(line, expected) << "width " << nWidth;
  }
}

TEST(Packers, ZeroOrNegativeWidthWritesNothing) {
  const PACKLINEPROC packers[] = {CopyLineEven, CopyLinePadded, PackCmyk,
                                  PackCmykOdd, PackBgrAsCmyk, PackBgrAsCmykOdd};
  std::vector<uint8_t> row(16, 9);
  for (PACKLINEPROC pfnPack : packers) {
    for (int nWidth : {0, -1, -2}) {
      // The buffer is guard bytes only, so even a single pad byte written for an empty line shows
      // up.
      std::vector<uint8_t> line(kGuard, kUnwritten);
      pfnPack(line.data(), row.data(), nWidth);
      EXPECT_EQ(line, std::vector<uint8_t>(kGuard, kUnwritten));
    }
  }
}

}  // namespace
