// Export, then open and import what was written: the image comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ct/ctformat.h"
#include "export/packers.h"
#include "import/converters.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"

namespace {

// Host rows of 8, 24 or 32 bits, bottom-up, raised to 4 bytes where the host
// pads; pixel bytes from a generator that covers the whole byte range.
std::vector<std::vector<uint8_t>> MakeImage(int nDepth, int nWidth, int nHeight) {
  int cbPixels = nWidth * nDepth / 8;
  int cbRow = nDepth == 32 ? cbPixels : (cbPixels + 3) & ~3;
  uint32_t nState = 12345;
  std::vector<std::vector<uint8_t>> rows;
  for (int r = 0; r < nHeight; ++r) {
    std::vector<uint8_t> row(static_cast<size_t>(cbRow), 0);
    for (int i = 0; i < cbPixels; ++i) {
      nState = nState * 1103515245u + 12345u;
      row[static_cast<size_t>(i)] = static_cast<uint8_t>(nState >> 16);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(RoundTrip, EveryDepthAndWidthParityComesBackByteForByte) {
  for (int nDepth : {8, 24, 32}) {
    for (int nWidth : {1, 2, 5, 6, 33}) {
      SCOPED_TRACE(testing::Message() << "depth " << nDepth << ", width " << nWidth);
      ResetAllocationCounts();
      const int nHeight = 4;
      const int cbPixels = nWidth * nDepth / 8;

      FakeHost exporter;
      exporter.block.nBitsPerPixel = nDepth;
      exporter.block.nWidth = nWidth;
      exporter.block.nHeight = nHeight;
      exporter.block.nXResolution = CT_DEFAULT_RESOLUTION;
      exporter.block.nYResolution = CT_DEFAULT_RESOLUTION;
      exporter.hostRows = MakeImage(nDepth, nWidth, nHeight);
      if (nDepth == 8) exporter.SetGreyPalette();
      ASSERT_EQ(exporter.Run(FLTCMD_EXPORT), 1);
      EXPECT_EQ(exporter.Run(FLTCMD_CLOSE), 1);

      FakeHost importer;
      importer.input = exporter.output;
      ASSERT_EQ(importer.Run(FLTCMD_OPEN), 1);
      EXPECT_EQ(importer.block.nWidth, nWidth);
      EXPECT_EQ(importer.block.nHeight, nHeight);
      EXPECT_EQ(importer.block.nBitsPerPixel, nDepth == 8 ? 8 : 32);
      importer.block.nBitsPerPixel = nDepth;  // a 24-bit image is imported at 24
      ASSERT_EQ(importer.Run(FLTCMD_IMPORT), 1);

      ASSERT_EQ(importer.rows.size(), static_cast<size_t>(nHeight));
      std::vector<bool> seen(nHeight, false);
      for (const DELIVEREDROW& row : importer.rows) {
        ASSERT_GE(row.nRow, 0);
        ASSERT_LT(row.nRow, nHeight);
        seen[static_cast<size_t>(row.nRow)] = true;
        const std::vector<uint8_t>& sent = exporter.hostRows[static_cast<size_t>(row.nRow)];
        EXPECT_EQ(row.pixels, std::vector<uint8_t>(sent.begin(), sent.begin() + cbPixels))
            << "host row " << row.nRow;
      }
      EXPECT_EQ(seen, std::vector<bool>(nHeight, true));
      EXPECT_EQ(importer.Run(FLTCMD_CLOSE), 1);
      EXPECT_EQ(BlocksHeld(), 0);
    }
  }
}

// With mx = max(r, g, b) a colour is stored as channel + 255 - mx and black as
// mx; the import darkens each colour by black as max(colour + black - 255, 0),
// which gives channel + 255 - mx + mx - 255 = channel: exact for every colour.
TEST(RoundTrip, EveryBgrColourSurvivesPackAndUnpack) {
  constexpr int kWidth = 4096;  // one row per (red, high nibble of green)
  CTINFO info{};
  info.nSeparations = 4;
  info.bySeparationMask = CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K;
  info.nPixelsPerLine = kWidth;
  std::vector<uint8_t> row(3 * kWidth), line(4 * kWidth), back(3 * kWidth);
  int nMismatches = 0;
  for (int nRow = 0; nRow < 4096; ++nRow) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t nColour = static_cast<uint32_t>(nRow) * kWidth + static_cast<uint32_t>(x);
      row[static_cast<size_t>(3 * x)] = static_cast<uint8_t>(nColour);
      row[static_cast<size_t>(3 * x + 1)] = static_cast<uint8_t>(nColour >> 8);
      row[static_cast<size_t>(3 * x + 2)] = static_cast<uint8_t>(nColour >> 16);
    }
    PackBgrAsCmyk(line.data(), row.data(), kWidth);
    UnpackBgr(back.data(), line.data(), kWidth, &info);
    if (back != row) ++nMismatches;
  }
  EXPECT_EQ(nMismatches, 0);
}

}  // namespace
