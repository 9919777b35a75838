// ctconv's readers on what other programs write: TIFF tiled or in planes, at
// 16 bits, with alpha, in every orientation, with several pages; the
// resolution's unit on the way back; Netpbm's bilevel and commented headers.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/test_images.h"

namespace {

// 16-bit samples that differ per pixel and sample; 8-bit pages take the high byte.
uint16_t PatternValue(int x, int y, int s) {
  const uint32_t n = static_cast<uint32_t>(x) * 40503u + static_cast<uint32_t>(y) * 9973u * 7u +
                     static_cast<uint32_t>(s) * 25013u;
  return static_cast<uint16_t>(n ^ (n >> 7));
}

TIFFPAGE UprightPage(int nWidth, int nHeight, int nColour, bool bAlpha, int nBits) {
  TIFFPAGE page;
  page.nWidth = nWidth;
  page.nHeight = nHeight;
  page.nColour = nColour;
  page.bAlpha = bAlpha;
  page.nBits = nBits;
  const int nSamples = nColour + (bAlpha ? 1 : 0);
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      for (int s = 0; s < nSamples; ++s) {
        const uint16_t nValue = PatternValue(x, y, s);
        page.samples.push_back(nBits == 16 ? nValue : static_cast<uint16_t>(nValue >> 8));
      }
    }
  }
  return page;
}

// The page as stored for the orientation, so that the file shows the upright image.
TIFFPAGE StoreForOrientation(const TIFFPAGE& upright, uint16_t nOrientation) {
  TIFFPAGE stored = upright;
  stored.nOrientation = nOrientation;
  const bool bTransposed = nOrientation >= 5;
  const int W = upright.nWidth, H = upright.nHeight;  // as shown
  stored.nWidth = bTransposed ? H : W;
  stored.nHeight = bTransposed ? W : H;
  const int nSamples = upright.nColour + (upright.bAlpha ? 1 : 0);
  for (int nRow = 0; nRow < stored.nHeight; ++nRow) {
    for (int nCol = 0; nCol < stored.nWidth; ++nCol) {
      int x = 0, y = 0;  // the pixel shown there
      switch (nOrientation) {
        case 1: x = nCol; y = nRow; break;
        case 2: x = W - 1 - nCol; y = nRow; break;
        case 3: x = W - 1 - nCol; y = H - 1 - nRow; break;
        case 4: x = nCol; y = H - 1 - nRow; break;
        case 5: x = nRow; y = nCol; break;
        case 6: x = W - 1 - nRow; y = nCol; break;
        case 7: x = W - 1 - nRow; y = H - 1 - nCol; break;
        default: x = nRow; y = H - 1 - nCol; break;
      }
      for (int s = 0; s < nSamples; ++s) {
        stored.samples[(static_cast<size_t>(nRow) * stored.nWidth + nCol) * nSamples + s] =
            upright.samples[(static_cast<size_t>(y) * W + x) * nSamples + s];
      }
    }
  }
  return stored;
}

// What a CT file of the upright page must show: 8 bits, rounded; alpha laid
// over white paper (for ink: no ink where it is transparent).
PIXELS ExpectedPixels(const TIFFPAGE& upright) {
  PIXELS pixels;
  pixels.nWidth = upright.nWidth;
  pixels.nHeight = upright.nHeight;
  pixels.nChannels = upright.bPalette ? 3 : upright.nColour;
  const int nSamples = upright.nColour + (upright.bAlpha ? 1 : 0);
  const auto Eight = [&](uint16_t nValue) {
    return upright.nBits == 16 ? static_cast<uint32_t>((nValue * 255u + 32767u) / 65535u) : uint32_t{nValue};
  };
  for (size_t i = 0; i < upright.samples.size(); i += static_cast<size_t>(nSamples)) {
    if (upright.bPalette) {
      const uint8_t byIndex = static_cast<uint8_t>(upright.samples[i]);
      pixels.samples.insert(pixels.samples.end(), {byIndex, static_cast<uint8_t>(255 - byIndex), 7});
      continue;
    }
    const uint32_t nAlpha = upright.bAlpha ? Eight(upright.samples[i + upright.nColour]) : 255;
    for (int c = 0; c < upright.nColour; ++c) {
      const uint32_t nValue = Eight(upright.samples[i + c]);
      pixels.samples.push_back(static_cast<uint8_t>(
          upright.nColour == 4 ? (nValue * nAlpha + 127) / 255 : (nValue * nAlpha + 255 * (255 - nAlpha) + 127) / 255));
    }
  }
  return pixels;
}

// The CT file in the page's terms: grey levels, ink, or the 24-bit view.
PIXELS CtAs(int nColour, const std::vector<uint8_t>& ct) {
  const PIXELS decoded = DecodeCt(ct);
  return nColour == 3 ? RgbFromCmykInk(decoded) : decoded;
}

struct TIFFCASE {
  const char* pszLabel;
  int nColour;  // 0: an 8-bit palette
  bool bAlpha;
  int nBits;
  uint32_t nTile;  // square tiles of this side, 0 for strips
  bool bPlanes;
  bool bCompressed;
  uint32_t nRowsPerStrip;
  bool bEveryOrientation;  // 1 to 8, else 1 alone
};

// Each layout read as the image it shows, pixel for pixel: 45 x 30 is not a
// multiple of any tile size, so every right and bottom tile is partial.
TEST(CtconvInputs, TiffLayoutsAndOrientationsReadAlike) {
  const TIFFCASE cases[] = {
      {"grey 16 tiled", 1, false, 16, 16, false, false, 0, true},
      {"grey 16 strips of 7, LZW", 1, false, 16, 0, false, true, 7, true},
      {"grey + alpha 8 tiled", 1, true, 8, 16, false, false, 0, false},
      {"grey + alpha 16 tiled", 1, true, 16, 16, false, false, 0, true},
      {"grey + alpha 16 tiled in planes, LZW", 1, true, 16, 32, true, true, 0, false},
      {"grey + alpha 8 strips", 1, true, 8, 0, false, false, 0, false},
      {"RGB strips", 3, false, 8, 0, false, false, 0, true},
      {"RGB 16 tiled", 3, false, 16, 16, false, false, 0, false},
      {"RGB + alpha tiled in planes", 3, true, 8, 16, true, false, 0, false},
      {"CMYK tiled", 4, false, 8, 16, false, false, 0, true},
      {"CMYK 16 tiled in planes, LZW", 4, false, 16, 16, true, true, 0, true},
      {"CMYK in planes, strips of 4, LZW", 4, false, 8, 0, true, true, 4, true},
      {"CMYK + alpha strips of 5, LZW", 4, true, 8, 0, false, true, 5, false},
      // Through libtiff's RGBA interface.
      {"palette tiled", 0, false, 8, 16, false, false, 0, true},
      {"palette strips of 4, LZW", 0, false, 8, 0, false, true, 4, true},
  };
  SCRATCHDIR dir;
  for (const TIFFCASE& c : cases) {
    TIFFPAGE upright = UprightPage(45, 30, std::max(c.nColour, 1), c.bAlpha, c.nBits);
    upright.bPalette = c.nColour == 0;
    upright.bSeparatePlanes = c.bPlanes;
    upright.bCompressed = c.bCompressed;
    upright.nRowsPerStrip = c.nRowsPerStrip;
    upright.nTileWidth = upright.nTileHeight = c.nTile;
    const PIXELS expected = ExpectedPixels(upright);
    for (uint16_t nOrientation = 1; nOrientation <= (c.bEveryOrientation ? 8 : 1); ++nOrientation) {
      const std::string label = std::string(c.pszLabel) + ", orientation " + std::to_string(nOrientation);
      WriteTiffPages(dir.Path("in.tif"), {StoreForOrientation(upright, nOrientation)});
      const RUNRESULT run = RunCtconv({"--force", dir.Path("in.tif"), dir.Path("out.ct")});
      ASSERT_EQ(run.nExitStatus, 0) << label << ": " << run.err;
      EXPECT_EQ(ComparePixels(expected, CtAs(expected.nChannels, ReadBytes(dir.Path("out.ct")))), "") << label;
    }
  }
}

}  // namespace
