// The host library's row conversions against the plain formulas, for every
// width up to past a vector's worth (built twice: with the processor's byte
// shuffles and as a processor without them runs them).
#include "cthost/pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Neighbouring bytes differ by 37 or 38 modulo 256, so a byte taken from the wrong place in a
// pixel shows up. The i / 7 term keeps the pattern from simply repeating every 256 bytes.
std::vector<uint8_t> Pattern(size_t cb) {
  std::vector<uint8_t> bytes(cb);
  for (size_t i = 0; i < cb; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return bytes;
}

TEST(Pixels, LumaIsTheRoundedRec601Sum) {
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      // Blue goes in steps of 5 to keep the loop short, and still reaches both ends, 0 and 255.
      for (int b = 0; b < 256; b += 5) {
        // The weights add up to 1000, so a grey keeps its level; adding 500 rounds to nearest.
        // Pure blue 255 gives (29070 + 500) / 1000 = 29.
        const int nExpected = (299 * r + 587 * g + 114 * b + 500) / 1000;
        ASSERT_EQ(LumaOfRgb(r, g, b), nExpected) << r << " " << g << " " << b;
      }
    }
  }
}

TEST(Pixels, EveryConversionAtEveryWidth) {
  std::vector<uint8_t> palette(768);
  // An inverted grey palette: with three equal channels the luma is the level itself, so index 10
  // must come out as 245.
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 255 - i;
  for (int32_t nWidth = 0; nWidth <= 70; ++nWidth) {
    const size_t n = static_cast<size_t>(nWidth);
    const std::vector<uint8_t> in = Pattern(4 * n + 1);
    // The spare byte gives width 0 something to check too: out[3 * n] must still hold 0xee after
    // the 24-bit conversion.
    std::vector<uint8_t> out(4 * n + 1, 0xee);

    ConvertImportRow(in.data(), 24, nullptr, out.data(), 24, nWidth);
    for (size_t x = 0; x < n; ++x) {
      ASSERT_EQ(out[3 * x], in[3 * x + 2]) << nWidth;
      ASSERT_EQ(out[3 * x + 1], in[3 * x + 1]) << nWidth;
      ASSERT_EQ(out[3 * x + 2], in[3 * x]) << nWidth;
    }
    ASSERT_EQ(out[3 * n], 0xee) << "written past the row at width " << nWidth;

    ConvertImportRow(in.data(), 24, nullptr, out.data(), 8, nWidth);
    for (size_t x = 0; x < n; ++x) {
      ASSERT_EQ(out[x], LumaOfRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x])) << nWidth;
    }

    ConvertImportRow(in.data(), 8, palette.data(), out.data(), 8, nWidth);
    for (size_t x = 0; x < n; ++x) ASSERT_EQ(out[x], 255 - in[x]) << nWidth;
    ConvertImportRow(in.data(), 8, nullptr, out.data(), 8, nWidth);
    for (size_t x = 0; x < n; ++x) ASSERT_EQ(out[x], in[x]) << nWidth;

    // The swap works in place, so the untouched copy in `in` supplies the expected values,
    // including that of the byte after the row.
    std::vector<uint8_t> swapped = in;
    SwapRedBlue(swapped.data(), nWidth);
    for (size_t x = 0; x < n; ++x) {
      ASSERT_EQ(swapped[3 * x], in[3 * x + 2]) << nWidth;
      ASSERT_EQ(swapped[3 * x + 1], in[3 * x + 1]) << nWidth;
      ASSERT_EQ(swapped[3 * x + 2], in[3 * x]) << nWidth;
    }
    ASSERT_EQ(swapped[3 * n], in[3 * n]) << "swapped past the row at width " << nWidth;
  }
}

TEST(Pixels, OnlyTheIdentityPaletteIsTakenForOne) {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
  EXPECT_TRUE(IsIdentityPalette(palette.data()));
  // Byte 601 is the middle channel of entry 200, which held 200: a single byte wrong by one must
  // be enough to refuse the palette.
  palette[3 * 200 + 1] = 201;
  EXPECT_FALSE(IsIdentityPalette(palette.data()));
}

}  // namespace
