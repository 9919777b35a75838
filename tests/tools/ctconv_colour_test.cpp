// ctconv's colour conversion through ICC profiles against LittleCMS's own
// TIFF tool (tificc) on the same pixels: CT to RGB and RGB to CT, every
// intent with and without black-point compensation, on a photograph-like
// image and the sample chart; the profiles embedded and read back; the
// refusals. The profiles come from Debian packages (libgs-common,
// icc-profiles-free); without them, or without tificc, the tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/test_images.h"
#include "tests/tools/test_platform.h"

namespace {

const std::string kCmykProfile = CTCONV_TEST_CMYK_PROFILE;
const std::string kRgbProfile = CTCONV_TEST_RGB_PROFILE;

// tificc is Linux's: the Windows build's tests leave its comparisons out.
bool HaveTificc() {
#ifdef _WIN32
  return false;
#else
  static const bool bHave = RunProgram("tificc", {"-h"}, 0).nExitStatus != 127;
  return bHave;
#endif
}

#define NEED_TIFICC()                                                                                   \
  if (!std::filesystem::exists(kCmykProfile) || !std::filesystem::exists(kRgbProfile) || !HaveTificc()) \
  GTEST_SKIP() << "needs tificc (liblcms2-utils), " << kCmykProfile << " (libgs-common) and " << kRgbProfile \
               << " (icc-profiles-free)"

// Smooth gradients in every ink, hard-edged discs of flat tones, a little
// seeded noise: what a scanned photograph's separations hold.
PIXELS PhotoInks(int nWidth, int nHeight) {
  PIXELS inks;
  inks.nWidth = nWidth;
  inks.nHeight = nHeight;
  inks.nChannels = 4;
  uint32_t nState = 2027;
  const struct { int cx, cy, r; uint8_t c, m, y, k; } kDiscs[] = {
      {20, 20, 12, 200, 30, 0, 0}, {70, 30, 15, 0, 180, 220, 10}, {40, 60, 10, 90, 90, 90, 200},
      {100, 60, 14, 255, 255, 0, 0}, {10, 70, 8, 0, 0, 0, 0}};
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      nState = nState * 1664525u + 1013904223u;
      const int nNoise = static_cast<int>(nState >> 29) - 3;
      int c = x * 255 / nWidth, m = y * 255 / nHeight, yy = (x + y) * 127 / (nWidth + nHeight) * 2,
          k = ((x / 16 + y / 16) & 1) * 60;
      for (const auto& d : kDiscs) {
        if ((x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy) <= d.r * d.r) {
          c = d.c, m = d.m, yy = d.y, k = d.k;
        }
      }
      for (int v : {c, m, yy, k}) inks.samples.push_back(static_cast<uint8_t>(std::clamp(v + nNoise, 0, 255)));
    }
  }
  return inks;
}

// The largest difference of any sample; the sizes must agree.
int LargestDifference(const PIXELS& a, const PIXELS& b) {
  EXPECT_EQ(a.nWidth, b.nWidth);
  EXPECT_EQ(a.nHeight, b.nHeight);
  EXPECT_EQ(a.nChannels, b.nChannels);
  if (a.samples.size() != b.samples.size()) return 256;
  int nMost = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) nMost = std::max(nMost, std::abs(a.samples[i] - b.samples[i]));
  return nMost;
}

struct SETTING {
  const char* pszIntent;
  int nIntent;
  bool bBlackPoint;
};
constexpr SETTING kSettings[] = {
    {"perceptual", 0, true}, {"relative", 1, true},  {"saturation", 2, true}, {"absolute", 3, false},
    {"perceptual", 0, false}, {"relative", 1, false}, {"saturation", 2, false},
};

std::vector<std::string> ColourArgs(const SETTING& s, bool bRgbProfile) {
  std::vector<std::string> args = {"-q", "--cmyk-profile", kCmykProfile, "--intent", s.pszIntent};
  if (!s.bBlackPoint) args.push_back("--no-bpc");
  if (bRgbProfile) args.insert(args.end(), {"--rgb-profile", kRgbProfile});
  return args;
}

RUNRESULT RunTificc(const std::string& from, const std::string& to, const SETTING& s, const std::string& in,
                    const std::string& out) {
  std::vector<std::string> args = {"-i" + from, "-o" + to, "-t" + std::to_string(s.nIntent)};
  if (s.bBlackPoint) args.push_back("-b");
  args.insert(args.end(), {in, out});
  return RunProgram("tificc", args, 0);
}

void Convert(const std::vector<std::string>& args) {
  const RUNRESULT run = RunCtconv(args);
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
}

TEST(CtconvColour, CtToRgbMatchesTificcWithinALevel) {
  NEED_TIFICC();
  SCRATCHDIR dir;
  // The photograph and the chart as CT files, and their inks as TIFF for tificc.
  WriteTiffPixels(dir.Path("photo-inks.tif"), PhotoInks(120, 80));
  Convert({"-q", dir.Path("photo-inks.tif"), dir.Path("photo.ct")});
  Convert({"-q", SamplePath("chart.ct"), dir.Path("chart-inks.tif")});
  for (const char* pszImage : {"photo", "chart"}) {
    const std::string ct = pszImage == std::string("chart") ? SamplePath("chart.ct") : dir.Path("photo.ct");
    const std::string inks = dir.Path(std::string(pszImage) + "-inks.tif");
    for (const SETTING& s : kSettings) {
      for (bool bRgbProfile : {false, true}) {
        const std::string what = std::string(pszImage) + " " + s.pszIntent + (s.bBlackPoint ? " bpc" : "") +
                                 (bRgbProfile ? " to the RGB profile" : " to sRGB");
        std::vector<std::string> args = ColourArgs(s, bRgbProfile);
        // PNG converts on its deflate threads, TIFF in the host library.
        std::vector<std::string> png = args, tiff = args;
        png.insert(png.end(), {"--threads", "3", ct, dir.Path("managed.png")});
        tiff.insert(tiff.end(), {"--depth", "24", ct, dir.Path("managed.tif")});
        Convert(png);
        Convert(tiff);
        const RUNRESULT reference =
            RunTificc(kCmykProfile, bRgbProfile ? kRgbProfile : "*sRGB", s, inks, dir.Path("reference.tif"));
        ASSERT_EQ(reference.nExitStatus, 0) << reference.err;
        const PIXELS expected = ReadTiffPixels(dir.Path("reference.tif"));
        EXPECT_LE(LargestDifference(ReadPngPixels(dir.Path("managed.png")), expected), 1) << what;
        EXPECT_LE(LargestDifference(ReadTiffPixels(dir.Path("managed.tif")), expected), 1) << what;
        std::filesystem::remove(dir.Path("managed.png"));
        std::filesystem::remove(dir.Path("managed.tif"));
      }
    }
  }
}

TEST(CtconvColour, RgbToCtMatchesTificcWithinALevel) {
  NEED_TIFICC();
  SCRATCHDIR dir;
  // An RGB photograph: the photograph's inks as the filter shows them.
  WriteTiffPixels(dir.Path("photo-inks.tif"), PhotoInks(120, 80));
  Convert({"-q", dir.Path("photo-inks.tif"), dir.Path("photo.ct")});
  Convert({"-q", "--depth", "24", "--compress", "none", dir.Path("photo.ct"), dir.Path("rgb.tif")});
  for (const SETTING& s : kSettings) {
    for (bool bRgbProfile : {false, true}) {
      const std::string what = std::string(s.pszIntent) + (s.bBlackPoint ? " bpc" : "") +
                               (bRgbProfile ? " from the RGB profile" : " from sRGB");
      std::vector<std::string> args = ColourArgs(s, bRgbProfile);
      args.insert(args.end(), {"--force", dir.Path("rgb.tif"), dir.Path("separated.ct")});
      Convert(args);
      Convert({"-q", "--force", dir.Path("separated.ct"), dir.Path("separated.tif")});
      const RUNRESULT reference =
          RunTificc(bRgbProfile ? kRgbProfile : "*sRGB", kCmykProfile, s, dir.Path("rgb.tif"), dir.Path("reference.tif"));
      ASSERT_EQ(reference.nExitStatus, 0) << reference.err;
      EXPECT_LE(LargestDifference(ReadTiffPixels(dir.Path("separated.tif")), ReadTiffPixels(dir.Path("reference.tif"))), 1)
          << what;
      std::filesystem::remove(dir.Path("reference.tif"));
    }
  }
}

// Outputs carry the profile their pixels are in, and an input's own profile
// is the one its pixels are separated from.
TEST(CtconvColour, ProfilesAreEmbeddedAndReadBack) {
  NEED_TIFICC();
  SCRATCHDIR dir;
  const std::vector<std::string> managed = {"-q", "--cmyk-profile", kCmykProfile, "--rgb-profile", kRgbProfile};
  const auto With = [&](std::vector<std::string> tail) {
    std::vector<std::string> args = managed;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  Convert(With({"--depth", "24", SamplePath("chart.ct"), dir.Path("rgb.tif")}));
  Convert(With({SamplePath("chart.ct"), dir.Path("rgb.png")}));
  Convert(With({SamplePath("chart.ct"), dir.Path("inks.tif")}));
  const std::vector<uint8_t> rgbProfile = ReadBytes(kRgbProfile);
  const std::vector<uint8_t> cmykProfile = ReadBytes(kCmykProfile);
  const auto Holds = [](const std::vector<uint8_t>& file, const std::vector<uint8_t>& profile) {
    return std::search(file.begin(), file.end(), profile.begin(), profile.end()) != file.end();
  };
  EXPECT_TRUE(Holds(ReadBytes(dir.Path("rgb.tif")), rgbProfile));
  EXPECT_TRUE(Holds(ReadBytes(dir.Path("inks.tif")), cmykProfile));
  EXPECT_FALSE(Holds(ReadBytes(dir.Path("inks.tif")), rgbProfile));
  // Grey through the profiles: PNG's conversion on its threads is the host library's.
  Convert(With({"--depth", "8", "--threads", "3", SamplePath("chart.ct"), dir.Path("grey.png")}));
  Convert(With({SamplePath("chart.ct"), dir.Path("grey.pgm")}));
  EXPECT_EQ(LargestDifference(ReadPngPixels(dir.Path("grey.png")), ReadPnmPixels(dir.Path("grey.pgm"))), 0);
  // Without a profile nothing is embedded, as before.
  Convert({"-q", SamplePath("chart.ct"), dir.Path("plain.tif")});
  EXPECT_FALSE(Holds(ReadBytes(dir.Path("plain.tif")), cmykProfile));

  // The TIFF and the PNG (iCCP, deflated) carry the RGB profile: separated
  // without --rgb-profile they come back through it, as tificc does with it.
  const SETTING relative{"relative", 1, true};
  ASSERT_EQ(RunTificc(kRgbProfile, kCmykProfile, relative, dir.Path("rgb.tif"), dir.Path("reference.tif")).nExitStatus, 0);
  const PIXELS expected = ReadTiffPixels(dir.Path("reference.tif"));
  for (const char* pszInput : {"rgb.tif", "rgb.png"}) {
    const RUNRESULT run = RunCtconv({"-v", "--cmyk-profile", kCmykProfile, dir.Path(pszInput), dir.Path("back.ct")});
    ASSERT_EQ(run.nExitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("from the embedded RGB profile"), std::string::npos) << run.err;
    // Named when read, with or without a conversion.
    const RUNRESULT plain = RunCtconv({"-v", "--force", dir.Path(pszInput), dir.Path("plain.ct")});
    EXPECT_NE(plain.err.find("embedded profile Compatible with Adobe RGB (1998)"), std::string::npos) << plain.err;
    Convert({"-q", "--force", dir.Path("back.ct"), dir.Path("back.tif")});
    EXPECT_LE(LargestDifference(ReadTiffPixels(dir.Path("back.tif")), expected), 1) << pszInput;
    std::filesystem::remove(dir.Path("back.ct"));
  }
}

// A Lab TIFF goes through the colour engine: to the RGB the filter
// separates without a press profile, straight to the ink with one.
TEST(CtconvColour, LabTiffMatchesTificcWithinALevel) {
  NEED_TIFICC();
  SCRATCHDIR dir;
  WriteTiffPixels(dir.Path("photo-inks.tif"), PhotoInks(120, 80));
  Convert({"-q", dir.Path("photo-inks.tif"), dir.Path("photo.ct")});
  Convert({"-q", "--depth", "24", "--compress", "none", dir.Path("photo.ct"), dir.Path("rgb.tif")});
  const SETTING relative{"relative", 1, true};
  ASSERT_EQ(RunTificc("*sRGB", "*Lab", relative, dir.Path("rgb.tif"), dir.Path("lab.tif")).nExitStatus, 0);

  Convert({"-q", dir.Path("lab.tif"), dir.Path("plain.ct")});
  Convert({"-q", "--depth", "24", dir.Path("plain.ct"), dir.Path("plain.tif")});
  ASSERT_EQ(RunTificc("*Lab", "*sRGB", relative, dir.Path("lab.tif"), dir.Path("srgb.tif")).nExitStatus, 0);
  EXPECT_LE(LargestDifference(ReadTiffPixels(dir.Path("plain.tif")), ReadTiffPixels(dir.Path("srgb.tif"))), 1);

  for (const SETTING& s : kSettings) {
    std::vector<std::string> args = ColourArgs(s, false);
    args.insert(args.end(), {"--force", dir.Path("lab.tif"), dir.Path("separated.ct")});
    Convert(args);
    Convert({"-q", "--force", dir.Path("separated.ct"), dir.Path("separated.tif")});
    ASSERT_EQ(RunTificc("*Lab", kCmykProfile, s, dir.Path("lab.tif"), dir.Path("reference.tif")).nExitStatus, 0);
    EXPECT_LE(LargestDifference(ReadTiffPixels(dir.Path("separated.tif")), ReadTiffPixels(dir.Path("reference.tif"))), 1)
        << s.pszIntent << (s.bBlackPoint ? " bpc" : "");
    std::filesystem::remove(dir.Path("reference.tif"));
  }
}

TEST(CtconvColour, VerboseNamesTheProfilesUsed) {
  if (!std::filesystem::exists(kCmykProfile)) GTEST_SKIP() << "no " << kCmykProfile << " (libgs-common)";
  SCRATCHDIR dir;
  RUNRESULT run = RunCtconv({"-v", "--cmyk-profile", kCmykProfile, SamplePath("chart.ct"), dir.Path("out.png")});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  EXPECT_NE(run.err.find(kCmykProfile), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("sRGB (built in)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("relative with black-point compensation"), std::string::npos) << run.err;
  run = RunCtconv({"-v", "--cmyk-profile", kCmykProfile, SamplePath("chart.ct"), dir.Path("out.pam")});
  EXPECT_NE(run.err.find("the inks as they are"), std::string::npos) << run.err;
  run = RunCtconv({"-v", "--cmyk-profile", kCmykProfile, SamplePath("wedge.ct"), dir.Path("wedge.png")});
  EXPECT_NE(run.err.find("not converted (a grey CT file)"), std::string::npos) << run.err;
}

// A profile that cannot be used fails the file with a sentence naming it and
// leaves no output; options that need --cmyk-profile are refused without it.
TEST(CtconvColour, RefusedProfilesAndOptions) {
  SCRATCHDIR dir;
  WriteBytes(dir.Path("garbage.icc"), std::vector<uint8_t>(500, 7));
  struct CASE {
    std::vector<std::string> args;
    int nExit;
    std::string saying;
  };
  std::vector<CASE> cases = {
      {{"--cmyk-profile", dir.Path("missing.icc")}, 1, dir.Path("missing.icc") + " cannot be read"},
      {{"--cmyk-profile", dir.Path("garbage.icc")}, 1, "cannot be read as an ICC profile"},
      {{"--rgb-profile", dir.Path("garbage.icc")}, 2, "--rgb-profile applies only with --cmyk-profile"},
      {{"--no-bpc"}, 2, "--no-bpc applies only with --cmyk-profile"},
      {{"--cmyk-profile", dir.Path("garbage.icc"), "--intent", "vivid"}, 2, "--intent wants perceptual"},
  };
  if (std::filesystem::exists(kRgbProfile)) {
    cases.push_back({{"--cmyk-profile", kRgbProfile}, 1, kRgbProfile + " is for RGB, not CMYK"});
  }
  if (std::filesystem::exists(kCmykProfile)) {
    cases.push_back({{"--cmyk-profile", kCmykProfile, "--rgb-profile", kCmykProfile}, 1, "is for CMYK, not RGB"});
  }
  for (const CASE& c : cases) {
    for (const char* pszOutput : {"out.png", "out.ct"}) {
      std::vector<std::string> args = c.args;
      const bool bToCt = pszOutput == std::string("out.ct");
      args.push_back(bToCt ? dir.Path("in.png") : SamplePath("chart.ct"));
      args.push_back(dir.Path(pszOutput));
      if (bToCt) Convert({"-q", "--force", SamplePath("chart.ct"), dir.Path("in.png")});
      const RUNRESULT run = RunCtconv(args);
      EXPECT_EQ(run.nExitStatus, c.nExit) << run.err;
      EXPECT_NE(run.err.find(c.saying), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.Path(pszOutput))) << run.err;
    }
  }
}

}  // namespace
