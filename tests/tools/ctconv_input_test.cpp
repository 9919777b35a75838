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

// Every page of a TIFF of several becomes a CT file of its own, page N as
// NAME-N.ct; --page N takes that page alone, to the name given.
TEST(CtconvInputs, EveryPageOrThePageAskedFor) {
  SCRATCHDIR dir;
  TIFFPAGE rgb = UprightPage(20, 10, 3, false, 16);
  rgb.nTileWidth = rgb.nTileHeight = 16;
  TIFFPAGE cmyk = UprightPage(7, 3, 4, false, 8);
  cmyk.bSeparatePlanes = true;
  const std::vector<TIFFPAGE> pages = {UprightPage(45, 30, 1, true, 8), rgb, cmyk};
  WriteTiffPages(dir.Path("pages.tif"), pages);
  const auto ExpectPage = [&](const std::string& ct, size_t nPage) {
    EXPECT_EQ(ComparePixels(ExpectedPixels(pages[nPage]), CtAs(pages[nPage].nColour, ReadBytes(ct))), "")
        << ct << " as page " << nPage;
  };

  RUNRESULT run = RunCtconv({dir.Path("pages.tif"), dir.Path("out.ct")});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  for (size_t nPage = 0; nPage < pages.size(); ++nPage) ExpectPage(dir.Path("out-" + std::to_string(nPage) + ".ct"), nPage);
  EXPECT_EQ(CtName(ReadBytes(dir.Path("out-1.ct"))), "out-1");
  SCRATCHDIR batch;
  ASSERT_EQ(RunCtconv({"-o", batch.Path(), dir.Path("pages.tif")}).nExitStatus, 0);
  std::vector<std::string> entries = batch.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"pages-0.ct", "pages-1.ct", "pages-2.ct"}));

  run = RunCtconv({"--page", "1", dir.Path("pages.tif"), dir.Path("one.ct")});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  ExpectPage(dir.Path("one.ct"), 1);
  const std::pair<std::string, std::string> refusals[] = {
      {"3", "pages.tif: no such page: the file has 3 pages, 0 to 2\n"},
      {"-1", "--page wants a page number from 0, got '-1'"},
  };
  for (const auto& refusal : refusals) {
    run = RunCtconv({"--page", refusal.first, dir.Path("pages.tif"), dir.Path("none.ct")});
    EXPECT_NE(run.err.find(refusal.second), std::string::npos) << run.err;
    EXPECT_NE(run.nExitStatus, 0);
  }
  run = RunCtconv({"--page", "1", SamplePath("wedge.ct"), dir.Path("none.tif")});
  EXPECT_NE(run.err.find("wedge.ct: no such page: a CT file has 1 page, 0\n"), std::string::npos) << run.err;
  EXPECT_FALSE(ReadBytes(dir.Path("none.ct")).size() > 0 || ReadBytes(dir.Path("none.tif")).size() > 0);
}

// A TIFF's resolution through a CT file and back: per centimetre stays per
// centimetre where it is the shorter decimal; without a unit, the aspect is
// kept at 72 pixels per inch across.
TEST(CtconvInputs, ResolutionKeepsItsUnitThroughCt) {
  struct RESOLUTIONCASE {
    uint16_t nUnit;  // 1 none, 2 inch, 3 centimetre
    float fX, fY;
    int nBackUnit;
    float fBackX, fBackY;
  };
  const RESOLUTIONCASE cases[] = {
      {3, 40, 40, 3, 40, 40},     {3, 118.11f, 47.25f, 3, 118.11f, 47.25f}, {2, 300, 150, 2, 300, 150},
      {2, 72, 72, 2, 72, 72},     {2, 127, 127, 2, 127, 127},
      {3, 50, 50, 2, 127, 127},  // 127 per inch exactly: the two tie, and per inch wins
      {1, 1, 2, 2, 72, 144},      {1, 300, 300, 2, 72, 72},
  };
  SCRATCHDIR dir;
  for (const RESOLUTIONCASE& c : cases) {
    TIFFPAGE page = UprightPage(5, 4, 1, false, 8);
    page.nResolutionUnit = c.nUnit;
    page.fXResolution = c.fX;
    page.fYResolution = c.fY;
    WriteTiffPages(dir.Path("in.tif"), {page});
    ASSERT_EQ(RunCtconv({"--force", dir.Path("in.tif"), dir.Path("mid.ct")}).nExitStatus, 0);
    ASSERT_EQ(RunCtconv({"--force", dir.Path("mid.ct"), dir.Path("back.tif")}).nExitStatus, 0);
    const TIFFRESOLUTION back = ReadTiffResolution(dir.Path("back.tif"));
    const std::string label = std::to_string(c.fX) + " x " + std::to_string(c.fY) + " in unit " + std::to_string(c.nUnit);
    EXPECT_EQ(back.nUnit, c.nBackUnit) << label;
    EXPECT_FLOAT_EQ(back.fX, c.fBackX) << label;
    EXPECT_FLOAT_EQ(back.fY, c.fBackY) << label;
  }
}

// --partial writes what a CT file cut short holds, the rest white, and still
// reports it; without it nothing is written.
TEST(CtconvInputs, PartialKeepsTheRowsACutFileHolds) {
  SCRATCHDIR dir;
  const std::vector<uint8_t> chart = ReadBytes(SamplePath("chart.ct"));
  const PIXELS whole = DecodeCt(chart);
  const size_t cbLine = 4 * 46;  // four separations of 45 pixels, padded to even
  std::vector<uint8_t> cut(chart.begin(), chart.begin() + 2048 + 10 * cbLine + 50);
  WriteBytes(dir.Path("cut.ct"), cut);

  RUNRESULT run = RunCtconv({dir.Path("cut.ct"), dir.Path("out.tif")});
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cut.ct"});
  run = RunCtconv({"--partial", dir.Path("cut.ct"), dir.Path("out.tif")});
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_EQ(run.err, "ctconv: " + dir.Path("cut.ct") +
                         ": file is shorter than its header says: written with the 10 of 30 stored rows it holds "
                         "and part of one more, the rest white\n");
  const PIXELS out = ReadTiffPixels(dir.Path("out.tif"));
  ASSERT_EQ(out.nHeight, 30);
  EXPECT_EQ(ComparePixels(Crop(whole, 0, 0, 44, 9), Crop(out, 0, 0, 44, 9)), "");
  const PIXELS rest = Crop(out, 0, 11, 44, 29);
  EXPECT_TRUE(std::all_of(rest.samples.begin(), rest.samples.end(), [](uint8_t by) { return by == 0; }));

  // Cut in the first row: what there is of it is written, and said to be.
  WriteBytes(dir.Path("cut-first.ct"), std::vector<uint8_t>(chart.begin(), chart.begin() + 2048 + 50));
  run = RunCtconv({"--partial", dir.Path("cut-first.ct"), dir.Path("first.tif")});
  EXPECT_NE(run.err.find("written with the 0 of 30 stored rows it holds and part of one more"), std::string::npos)
      << run.err;

  // A file stored by columns keeps its first columns.
  const std::vector<uint8_t> transposed = ReadBytes(SamplePath("chart-transposed.ct"));
  WriteBytes(dir.Path("cut-columns.ct"), std::vector<uint8_t>(transposed.begin(), transposed.begin() + 2048 + 5 * 4 * 30));
  run = RunCtconv({"--partial", dir.Path("cut-columns.ct"), dir.Path("columns.tif")});
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_NE(run.err.find("written with the 5 of 45 stored columns it holds"), std::string::npos) << run.err;
  EXPECT_EQ(ComparePixels(Crop(whole, 0, 0, 4, 29), Crop(ReadTiffPixels(dir.Path("columns.tif")), 0, 0, 4, 29)), "");
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

PIXELS Pixels(int nWidth, int nHeight, int nChannels, std::vector<uint8_t> samples) {
  PIXELS pixels;
  pixels.nWidth = nWidth;
  pixels.nHeight = nHeight;
  pixels.nChannels = nChannels;
  pixels.samples = std::move(samples);
  return pixels;
}

// Bilevel PBM as PAM's black-and-white is taken (1 black in PBM), plain
// pixels with or without space between them; a comment right after the magic number.
TEST(CtconvInputs, NetpbmBilevelAndCommentedHeaders) {
  const PIXELS bilevel = Pixels(10, 2, 1, {0, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct PNMCASE {
    const char* pszLabel;
    std::vector<uint8_t> file;
    PIXELS expected;
  };
  const PNMCASE cases[] = {
      {"P4", Bytes(std::string("P4\n10 2\n") + "\xB0\x40\xFF\xC0"), bilevel},
      {"P1", Bytes("P1\n# bits\n10 2\n1011000001\n1111111111\n"), bilevel},
      {"P1 spaced", Bytes("P1 10 2 1 0 1 1 0 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1"), bilevel},
      {"P4#", Bytes(std::string("P4# bits\n10 2\n") + "\xB0\x40\xFF\xC0"), bilevel},
      {"P6#", Bytes(std::string("P6# from a scanner\n2 1\n255\n") + "\x10\x20\x30\xF0\xE0\xD0"),
       Pixels(2, 1, 3, {0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0})},
      {"P5#", Bytes("P5#\n2 1 255\nAz"), Pixels(2, 1, 1, {'A', 'z'})},
  };
  SCRATCHDIR dir;
  for (const PNMCASE& c : cases) {
    WriteBytes(dir.Path("in.pnm"), c.file);
    const RUNRESULT run = RunCtconv({"--force", dir.Path("in.pnm"), dir.Path("out.ct")});
    ASSERT_EQ(run.nExitStatus, 0) << c.pszLabel << ": " << run.err;
    EXPECT_EQ(ComparePixels(c.expected, CtAs(c.expected.nChannels, ReadBytes(dir.Path("out.ct")))), "") << c.pszLabel;
  }
  const std::pair<std::string, std::string> bad[] = {
      {"P1\n3 1\n10", "file is shorter than its header says"},
      {"P1\n3 1\n102", "a pixel is not 0 or 1"},
      {"P4\n9 2\n\xFF\xFF\xFF", "file is shorter than its header says"},
  };
  for (const auto& c : bad) {
    WriteBytes(dir.Path("bad.pbm"), Bytes(c.first));
    const RUNRESULT run = RunCtconv({dir.Path("bad.pbm"), dir.Path("bad.ct")});
    EXPECT_EQ(run.nExitStatus, 1);
    EXPECT_NE(run.err.find(c.second), std::string::npos) << run.err;
  }
}

}  // namespace
