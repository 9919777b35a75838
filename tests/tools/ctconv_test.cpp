// ctconv end to end: every sample to every format and back, checked pixel by
// pixel against a decoder of the CT bytes; regions, scaling, info, batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/tools/test_images.h"

namespace {

PIXELS ReadOutput(const std::string& path) {
  const std::string extension = path.substr(path.find_last_of('.') + 1);
  if (extension == "tif") return ReadTiffPixels(path);
  if (extension == "png") return ReadPngPixels(path);
  return ReadPnmPixels(path);
}

// What a CT file must become in a format: ink for CMYK outputs, RGB for PNG and PPM.
PIXELS ExpectedFor(const std::vector<uint8_t>& ct, int nChannels) {
  const PIXELS decoded = DecodeCt(ct);
  if (decoded.nChannels == nChannels) return decoded;
  if (decoded.nChannels == 4 && nChannels == 3) return RgbFromCmykInk(decoded);
  PIXELS rgb = decoded;  // grey to RGB: the level in all three channels
  rgb.nChannels = 3;
  rgb.samples.clear();
  for (uint8_t by : decoded.samples) rgb.samples.insert(rgb.samples.end(), 3, by);
  return rgb;
}

std::vector<uint8_t> ImageData(const std::vector<uint8_t>& ct) {
  return std::vector<uint8_t>(ct.begin() + std::min<size_t>(2048, ct.size()), ct.end());
}

struct FORMATCASE {
  const char* pszSample;
  const char* pszExtension;
  int nChannels;    // of the output
  bool bExactBack;  // converting back gives the same stored lines
};

class CtconvFormats : public ::testing::TestWithParam<FORMATCASE> {};

TEST_P(CtconvFormats, ConvertsPixelForPixelAndBack) {
  const FORMATCASE& c = GetParam();
  SCRATCHDIR dir;
  const std::vector<uint8_t> ct = ReadBytes(SamplePath(c.pszSample));
  const std::string output = dir.Path(std::string("out.") + c.pszExtension);
  RUNRESULT run = RunCtconv({SamplePath(c.pszSample), output});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const PIXELS pixels = ReadOutput(output);
  EXPECT_EQ(ComparePixels(ExpectedFor(ct, c.nChannels), pixels), "");
  const std::string extension = c.pszExtension;
  if (extension == "tif") {
    EXPECT_FLOAT_EQ(pixels.dXResolution, 72.0f);
    EXPECT_FLOAT_EQ(pixels.dYResolution, 72.0f);
  } else if (extension == "png") {
    EXPECT_EQ(pixels.dXResolution, 2835);  // 72 per inch in pixels per metre
    EXPECT_EQ(pixels.dYResolution, 2835);
  }

  const std::string back = dir.Path("back.ct");
  run = RunCtconv({output, back});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  const std::vector<uint8_t> backCt = ReadBytes(back);
  EXPECT_EQ(CtName(backCt), "back");
  if (c.bExactBack) {
    // Exports are stored row by row, so a transposed sample comes back as its row-order twin.
    const PIXELS original = DecodeCt(ct);
    EXPECT_EQ(ComparePixels(original, DecodeCt(backCt)), "");
    if (std::string(c.pszSample) != "chart-transposed.ct") {
      EXPECT_EQ(ImageData(backCt), ImageData(ct));
    }
  } else {
    // RGB goes out as four separations; its 24-bit view is the RGB that came in.
    EXPECT_EQ(ComparePixels(pixels, RgbFromCmykInk(DecodeCt(backCt))), "");
  }
  // 72 per inch comes back as 72 per inch: the header's physical width in millimetres.
  const std::string widthField(backCt.begin() + 1042, backCt.begin() + 1056);
  EXPECT_NEAR(std::strtod(widthField.c_str(), nullptr), pixels.nWidth * 25.4 / 72, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CtconvFormats,
    ::testing::Values(FORMATCASE{"chart.ct", "tif", 4, true}, FORMATCASE{"chart.ct", "pam", 4, true},
                      FORMATCASE{"chart.ct", "png", 3, false}, FORMATCASE{"chart.ct", "ppm", 3, false},
                      FORMATCASE{"chart-transposed.ct", "tif", 4, true},
                      FORMATCASE{"chart-transposed.ct", "png", 3, false},
                      FORMATCASE{"wedge.ct", "tif", 1, true}, FORMATCASE{"wedge.ct", "png", 1, true},
                      FORMATCASE{"wedge.ct", "pgm", 1, true}, FORMATCASE{"wedge.ct", "pam", 1, true},
                      FORMATCASE{"wedge.ct", "ppm", 3, false}),
    [](const ::testing::TestParamInfo<FORMATCASE>& info) {
      std::string name = std::string(info.param.pszSample) + "_" + info.param.pszExtension;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST(Ctconv, TransposedAndRowOrderSamplesGiveTheSameImage) {
  SCRATCHDIR dir;
  for (const char* pszExtension : {"tif", "png"}) {
    const std::string a = dir.Path(std::string("a.") + pszExtension);
    const std::string b = dir.Path(std::string("b.") + pszExtension);
    ASSERT_EQ(RunCtconv({SamplePath("chart.ct"), a}).nExitStatus, 0);
    ASSERT_EQ(RunCtconv({SamplePath("chart-transposed.ct"), b}).nExitStatus, 0);
    EXPECT_EQ(ComparePixels(ReadOutput(a), ReadOutput(b)), "") << pszExtension;
  }
}

// Every scan direction of a grey file and of a colour file with two
// separations, as built in the test: the output shows the image the
// geometry describes, grey levels as stored.
TEST(Ctconv, EveryScanDirectionShowsTheImageUpright) {
  SCRATCHDIR dir;
  for (uint8_t byMask : {uint8_t{CTSEP_K}, uint8_t{CTSEP_M | CTSEP_K}}) {
    for (uint8_t byScan = 0; byScan < 8; ++byScan) {
      CTFILESPEC spec;
      spec.nPixelsPerLine = 7;
      spec.nLines = 4;
      spec.nSeparations = byMask == CTSEP_K ? 1 : 2;
      spec.bySeparationMask = byMask;
      spec.byScanDirection = byScan;
      const std::vector<uint8_t> ct = BuildCtFile(spec);
      WriteBytes(dir.Path("in.ct"), ct);
      const std::string output = dir.Path("out.tif");
      const RUNRESULT run = RunCtconv({"--force", dir.Path("in.ct"), output});
      ASSERT_EQ(run.nExitStatus, 0) << run.err;
      EXPECT_EQ(ComparePixels(DecodeCt(ct), ReadTiffPixels(output)), "")
          << "mask " << int{byMask} << ", scan direction " << int{byScan};
    }
  }
}

struct REGIONCASE {
  const char* pszSample;
  int nLeft, nTop, nRight, nBottom;  // asked for
  int nClipRight, nClipBottom;       // inside the image
};

TEST(Ctconv, RegionImportsTheClippedRectangle) {
  const REGIONCASE cases[] = {
      {"chart.ct", 5, 2, 20, 12, 20, 12},           {"chart-transposed.ct", 5, 2, 20, 12, 20, 12},
      {"chart.ct", 3, 3, 3, 10, 3, 10},             {"chart-transposed.ct", 3, 3, 10, 3, 10, 3},
      {"chart.ct", 40, 25, 60, 40, 44, 29},         {"wedge.ct", 0, 0, 50, 15, 50, 15},
      {"wedge.ct", 49, 1, 1000, 1, 50, 1},
      // The top-left pixel alone is an all-zero rectangle, the filter's "whole image".
      {"chart.ct", 0, 0, 0, 0, 0, 0},               {"chart-transposed.ct", 0, 0, 0, 0, 0, 0},
      {"wedge.ct", 0, 0, 0, 0, 0, 0},               {"column.ct", 0, 0, 9, 0, 0, 0},
  };
  SCRATCHDIR dir;
  // One pixel wide, so its top-left pixel has no right neighbour.
  CTFILESPEC column;
  column.nPixelsPerLine = 1;
  column.nLines = 5;
  WriteBytes(dir.Path("column.ct"), BuildCtFile(column));
  for (const REGIONCASE& c : cases) {
    const std::string region = std::to_string(c.nLeft) + "," + std::to_string(c.nTop) + "," +
                               std::to_string(c.nRight) + "," + std::to_string(c.nBottom);
    const std::string output = dir.Path("region.tif");
    const std::string input =
        std::string(c.pszSample) == "column.ct" ? dir.Path(c.pszSample) : SamplePath(c.pszSample);
    const RUNRESULT run = RunCtconv({"--force", "--region", region, input, output});
    ASSERT_EQ(run.nExitStatus, 0) << c.pszSample << " " << region << ": " << run.err;
    const PIXELS whole = DecodeCt(ReadBytes(input));
    EXPECT_EQ(ComparePixels(Crop(whole, c.nLeft, c.nTop, c.nClipRight, c.nClipBottom), ReadTiffPixels(output)), "")
        << c.pszSample << " " << region;
  }
}

TEST(Ctconv, ScaleResamplesTheWholeImage) {
  struct SCALECASE {
    const char* pszSample;
    int nWidth, nHeight;
    bool bRowsFromBottom;  // transposed files are scaled from their first position, the bottom row
  };
  const SCALECASE cases[] = {
      {"chart.ct", 90, 60, false}, {"chart-transposed.ct", 90, 60, true},
      {"chart.ct", 20, 13, false}, {"chart-transposed.ct", 20, 13, true},
      {"wedge.ct", 7, 40, false},  {"wedge.ct", 1, 1, false},
  };
  SCRATCHDIR dir;
  for (const SCALECASE& c : cases) {
    const std::string size = std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight);
    const std::string output = dir.Path("scaled.pam");
    const RUNRESULT run = RunCtconv({"--force", "--scale", size, SamplePath(c.pszSample), output});
    ASSERT_EQ(run.nExitStatus, 0) << run.err;
    const PIXELS whole = DecodeCt(ReadBytes(SamplePath(c.pszSample)));
    EXPECT_EQ(ComparePixels(ScaleLikeImport(whole, c.nWidth, c.nHeight, c.bRowsFromBottom), ReadPnmPixels(output)), "")
        << c.pszSample << " " << size;
  }
}

// --scale-filter box: each pixel the area average of the file's pixels it
// covers (20 x 13 divides neither of the chart's sides), worked out here in
// floating point; nearest stays what --scale gives without it.
TEST(Ctconv, ScaleFilterBoxAveragesTheAreaEachPixelCovers) {
  SCRATCHDIR dir;
  const PIXELS whole = DecodeCt(ReadBytes(SamplePath("chart.ct")));
  const int nWidth = 20, nHeight = 13;
  PIXELS expected = whole;
  expected.nWidth = nWidth;
  expected.nHeight = nHeight;
  expected.samples.assign(static_cast<size_t>(nWidth) * nHeight * whole.nChannels, 0);
  const double dx = static_cast<double>(whole.nWidth) / nWidth, dy = static_cast<double>(whole.nHeight) / nHeight;
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      for (int c = 0; c < whole.nChannels; ++c) {
        double dSum = 0;
        for (int sy = static_cast<int>(y * dy); sy < whole.nHeight && sy < (y + 1) * dy; ++sy) {
          const double wy = std::min(sy + 1.0, (y + 1) * dy) - std::max<double>(sy, y * dy);
          for (int sx = static_cast<int>(x * dx); sx < whole.nWidth && sx < (x + 1) * dx; ++sx) {
            const double wx = std::min(sx + 1.0, (x + 1) * dx) - std::max<double>(sx, x * dx);
            dSum += wx * wy * whole.At(sx, sy)[c];
          }
        }
        expected.samples[(static_cast<size_t>(y) * nWidth + x) * whole.nChannels + c] =
            static_cast<uint8_t>(std::floor(dSum / (dx * dy) + 0.5 + 1e-9));
      }
    }
  }
  const RUNRESULT box =
      RunCtconv({"--scale", "20x13", "--scale-filter", "box", SamplePath("chart.ct"), dir.Path("box.pam")});
  ASSERT_EQ(box.nExitStatus, 0) << box.err;
  EXPECT_EQ(ComparePixels(expected, ReadPnmPixels(dir.Path("box.pam"))), "");
  ASSERT_EQ(RunCtconv({"--scale", "20x13", "--scale-filter", "nearest", SamplePath("chart.ct"), dir.Path("n.pam")})
                .nExitStatus,
            0);
  EXPECT_EQ(ComparePixels(ScaleLikeImport(whole, nWidth, nHeight, false), ReadPnmPixels(dir.Path("n.pam"))), "");
  EXPECT_EQ(RunCtconv({"--scale", "2x2", "--scale-filter", "cubic", SamplePath("chart.ct"), dir.Path("c.pam")})
                .nExitStatus,
            2);
}

TEST(Ctconv, DepthAndNameOptions) {
  SCRATCHDIR dir;
  const std::vector<uint8_t> chart = ReadBytes(SamplePath("chart.ct"));
  // A colour file as RGB TIFF, a grey file as CMYK (black ink only).
  ASSERT_EQ(RunCtconv({"--depth", "24", SamplePath("chart.ct"), dir.Path("rgb.tif")}).nExitStatus, 0);
  EXPECT_EQ(ComparePixels(RgbFromCmykInk(DecodeCt(chart)), ReadTiffPixels(dir.Path("rgb.tif"))), "");
  ASSERT_EQ(RunCtconv({"--depth", "32", SamplePath("wedge.ct"), dir.Path("ink.tif")}).nExitStatus, 0);
  const PIXELS ink = ReadTiffPixels(dir.Path("ink.tif"));
  const PIXELS wedge = DecodeCt(ReadBytes(SamplePath("wedge.ct")));
  ASSERT_EQ(ink.nChannels, 4);
  EXPECT_EQ(ink.At(10, 3)[3], 255 - wedge.At(10, 3)[0]);
  EXPECT_EQ(ink.At(10, 3)[0], 0);

  // Depth 8 of a colour file is the luma of its RGB, and so is a PGM of it;
  // PNM is PGM for grey, PPM for colour.
  const PIXELS chartRgb = RgbFromCmykInk(DecodeCt(chart));
  PIXELS luma = chartRgb;
  luma.nChannels = 1;
  luma.samples.clear();
  for (size_t i = 0; i + 2 < chartRgb.samples.size(); i += 3) {
    const uint8_t* pRgb = &chartRgb.samples[i];
    luma.samples.push_back(static_cast<uint8_t>((299 * pRgb[0] + 587 * pRgb[1] + 114 * pRgb[2] + 500) / 1000));
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--depth", "8", SamplePath("chart.ct"), dir.Path("luma.png")},
           {SamplePath("chart.ct"), dir.Path("luma.pgm")},
           {"--depth", "8", SamplePath("chart.ct"), dir.Path("luma.pnm")}}) {
    ASSERT_EQ(RunCtconv(args).nExitStatus, 0) << args.back();
    EXPECT_EQ(ComparePixels(luma, ReadOutput(args.back())), "") << args.back();
  }
  ASSERT_EQ(RunCtconv({SamplePath("chart.ct"), dir.Path("rgb.pnm")}).nExitStatus, 0);
  EXPECT_EQ(ComparePixels(RgbFromCmykInk(DecodeCt(chart)), ReadPnmPixels(dir.Path("rgb.pnm"))), "");
  ASSERT_EQ(RunCtconv({SamplePath("wedge.ct"), dir.Path("wedge.pnm")}).nExitStatus, 0);
  EXPECT_EQ(ComparePixels(wedge, ReadPnmPixels(dir.Path("wedge.pnm"))), "");

  // CMYK as PNG is refused with a reason.
  RUNRESULT run = RunCtconv({"--depth", "32", SamplePath("chart.ct"), dir.Path("cmyk.png")});
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_NE(run.err.find("depth 32 cannot be written as png"), std::string::npos) << run.err;

  // An RGB image exported at depth 8 is its luma; --name names the header.
  ASSERT_EQ(RunCtconv({"--name", "Proof 7", "--depth", "8", dir.Path("rgb.tif"), dir.Path("grey.ct")}).nExitStatus, 0);
  const std::vector<uint8_t> grey = ReadBytes(dir.Path("grey.ct"));
  EXPECT_EQ(CtName(grey), "Proof 7");
  const PIXELS greyPixels = DecodeCt(grey);
  ASSERT_EQ(greyPixels.nChannels, 1);
  const PIXELS rgb = ReadTiffPixels(dir.Path("rgb.tif"));
  const uint8_t* p = rgb.At(2, 2);  // the cyan patch: (0, 255, 255)
  EXPECT_EQ(greyPixels.At(2, 2)[0], (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
}

// Inputs the filter cannot take as they are: deep samples, alpha, palettes.
TEST(Ctconv, ConvertsImagesTheFilterCannotTakeDirectly) {
  SCRATCHDIR dir;
  PIXELS greyAlpha;
  greyAlpha.nWidth = 3;
  greyAlpha.nHeight = 1;
  greyAlpha.nChannels = 2;
  greyAlpha.samples = {100, 255, 100, 0, 100, 128};  // opaque, transparent, half
  WritePngPixels(dir.Path("ga16.png"), greyAlpha, 16, false);
  ASSERT_EQ(RunCtconv({dir.Path("ga16.png"), dir.Path("ga16.ct")}).nExitStatus, 0);
  const PIXELS ga = DecodeCt(ReadBytes(dir.Path("ga16.ct")));
  ASSERT_EQ(ga.nChannels, 1);
  EXPECT_EQ(ga.At(0, 0)[0], 100);
  EXPECT_EQ(ga.At(1, 0)[0], 255);  // transparent is white paper
  EXPECT_EQ(ga.At(2, 0)[0], (100 * 128 + 255 * 127 + 127) / 255);

  PIXELS indices;
  indices.nWidth = 2;
  indices.nHeight = 2;
  indices.nChannels = 1;
  indices.samples = {0, 10, 200, 255};
  WritePngPixels(dir.Path("palette.png"), indices, 8, true);
  ASSERT_EQ(RunCtconv({dir.Path("palette.png"), dir.Path("palette.ct")}).nExitStatus, 0);
  const PIXELS rgb = RgbFromCmykInk(DecodeCt(ReadBytes(dir.Path("palette.ct"))));
  for (int i = 0; i < 4; ++i) {
    const uint8_t* pPixel = rgb.At(i % 2, i / 2);
    const int nIndex = indices.samples[static_cast<size_t>(i)];
    EXPECT_EQ(pPixel[0], nIndex);
    EXPECT_EQ(pPixel[1], 255 - nIndex);
    EXPECT_EQ(pPixel[2], 7);
  }

  // A 16-bit PGM scales to 8 bits; a TIFF at 300 per inch keeps it.
  WriteBytes(dir.Path("deep.pgm"), {'P', '5', '\n', '2', ' ', '1', '\n', '6', '5', '5', '3', '5', '\n', 0x80, 0x80, 0xFF, 0xFF});
  ASSERT_EQ(RunCtconv({dir.Path("deep.pgm"), dir.Path("deep.ct")}).nExitStatus, 0);
  const PIXELS deep = DecodeCt(ReadBytes(dir.Path("deep.ct")));
  EXPECT_EQ(deep.At(0, 0)[0], 128);
  EXPECT_EQ(deep.At(1, 0)[0], 255);
  PIXELS fine = indices;
  fine.dXResolution = 300;
  fine.dYResolution = 150;
  WriteTiffPixels(dir.Path("fine.tif"), fine);
  ASSERT_EQ(RunCtconv({dir.Path("fine.tif"), dir.Path("fine.ct")}).nExitStatus, 0);
  ASSERT_EQ(RunCtconv({dir.Path("fine.ct"), dir.Path("fine-back.tif")}).nExitStatus, 0);
  const PIXELS back = ReadTiffPixels(dir.Path("fine-back.tif"));
  EXPECT_FLOAT_EQ(back.dXResolution, 300.0f);
  EXPECT_FLOAT_EQ(back.dYResolution, 150.0f);
}

// Grey, RGB and CMYK TIFF inputs in each layout libtiff reads by scanlines:
// samples together or one plane each, raw or compressed in a single strip.
TEST(Ctconv, ReadsTiffPlanesAndCompressionAlike) {
  SCRATCHDIR dir;
  const PIXELS ink = DecodeCt(ReadBytes(SamplePath("chart.ct")));
  const PIXELS images[] = {DecodeCt(ReadBytes(SamplePath("wedge.ct"))), RgbFromCmykInk(ink), ink};
  for (const PIXELS& image : images) {
    for (const TIFFLAYOUT layout : {TIFFLAYOUT{false, false}, TIFFLAYOUT{false, true}, TIFFLAYOUT{true, false},
                                    TIFFLAYOUT{true, true}}) {
      const std::string label = std::to_string(image.nChannels) + " channels" +
                                (layout.bSeparatePlanes ? ", planes" : "") + (layout.bCompressed ? ", LZW" : "");
      WriteTiffPixels(dir.Path("in.tif"), image, layout);
      const RUNRESULT run = RunCtconv({"--force", dir.Path("in.tif"), dir.Path("out.ct")});
      ASSERT_EQ(run.nExitStatus, 0) << label << ": " << run.err;
      const PIXELS back = DecodeCt(ReadBytes(dir.Path("out.ct")));
      EXPECT_EQ(ComparePixels(image, image.nChannels == 3 ? RgbFromCmykInk(back) : back), "") << label;
    }
  }
}

TEST(Ctconv, InfoShowsTheOpenAndTheHeader) {
  const RUNRESULT run = RunCtconv({"info", SamplePath("chart-transposed.ct"), SamplePath("wedge.ct")});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  for (const char* pszExpected :
       {"45 x 30 pixels, 32 bits per pixel", "72 x 72 pixels per inch", "\"chart-transposed\"",
        "4: cyan magenta yellow black (mask 15)", "stored lines are columns from the left, each from the bottom",
        "millimetres", "15.875 mm", "51 x 16 pixels, 8 bits per pixel", "1: black (mask 8)",
        "stored lines are rows from the top, each from the left", "compression:"}) {
    EXPECT_NE(run.out.find(pszExpected), std::string::npos) << pszExpected << " in\n" << run.out;
  }
}

TEST(Ctconv, InfoShowsTheHeaderOfATruncatedFileAndFails) {
  SCRATCHDIR dir;
  std::vector<uint8_t> bytes = ReadBytes(SamplePath("chart.ct"));
  bytes.pop_back();  // not resize(): g++ 12 warns of its size under the sanitizers
  WriteBytes(dir.Path("cut.ct"), bytes);
  const RUNRESULT run = RunCtconv({"info", dir.Path("cut.ct")});
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_NE(run.out.find("45 x 30 pixels, 32 bits per pixel"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "ctconv: " + dir.Path("cut.ct") + ": the file holds 7567 bytes, but its header and stored lines take 7568\n");
}

TEST(Ctconv, BatchIntoADirectoryInParallel) {
  SCRATCHDIR dir;
  WriteBytes(dir.Path("bad.ct"), std::vector<uint8_t>(3000, 'x'));
  const RUNRESULT run = RunCtconv({"-q", "-j", "3", "-o", dir.Path(), "--to", "png", SamplePath("chart.ct"),
                                   SamplePath("chart-transposed.ct"), SamplePath("wedge.ct"), dir.Path("bad.ct")});
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_EQ(run.err, "ctconv: " + dir.Path("bad.ct") + ": the file-type mark at byte 80 is \"xx\", not \"CT\": not a CT file\n");
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"bad.ct", "chart-transposed.png", "chart.png", "wedge.png"}));
  EXPECT_EQ(ComparePixels(ExpectedFor(ReadBytes(SamplePath("wedge.ct")), 1), ReadPngPixels(dir.Path("wedge.png"))), "");

  // And back: image inputs always become CT files.
  SCRATCHDIR back;
  ASSERT_EQ(RunCtconv({"-o", back.Path(), dir.Path("chart.png"), dir.Path("wedge.png")}).nExitStatus, 0);
  EXPECT_EQ(ImageData(ReadBytes(back.Path("wedge.ct"))), ImageData(ReadBytes(SamplePath("wedge.ct"))));
}

// Names in any language, beyond every ANSI code page, as inputs, outputs,
// batch outputs and in messages (on Windows they travel as UTF-16).
TEST(Ctconv, ConvertsFilesNamedInAnyLanguage) {
  SCRATCHDIR dir;
  const std::vector<uint8_t> ct = ReadBytes(SamplePath("chart.ct"));
  const std::string input = dir.Path("Grüße-画像.ct");
  WriteBytes(input, ct);
  for (const char* pszExtension : {"tif", "png", "pam"}) {
    const std::string extension = pszExtension;
    const std::string image = dir.Path("Grüße-画像." + extension);
    RUNRESULT run = RunCtconv({input, image});
    ASSERT_EQ(run.nExitStatus, 0) << run.err;
    EXPECT_EQ(ComparePixels(ExpectedFor(ct, extension == "png" ? 3 : 4), ReadOutput(image)), "") << extension;
    const std::string back = dir.Path("Zurück-画像-" + extension + ".ct");
    run = RunCtconv({image, back});
    ASSERT_EQ(run.nExitStatus, 0) << run.err;
    if (extension != "png") {
      EXPECT_EQ(ImageData(ReadBytes(back)), ImageData(ct)) << extension;
    }
  }
  SCRATCHDIR out;
  RUNRESULT run = RunCtconv({"-q", "-o", out.Path(), "--to", "png", input});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"Grüße-画像.png"});
  run = RunCtconv({input, dir.Path("Grüße-画像.png")});
  EXPECT_EQ(run.err, "ctconv: " + dir.Path("Grüße-画像.png") + ": output exists (use --force to replace it)\n");
  run = RunCtconv({dir.Path("Fehlt-画像.ct"), dir.Path("Fehlt.png")});
  EXPECT_EQ(run.err.rfind("ctconv: " + dir.Path("Fehlt-画像.ct") + ": ", 0), 0u) << run.err;
}

}  // namespace
