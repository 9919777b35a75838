// The description in words and the resolution of images stated per metre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cthost/cthost_fixture.h"

namespace {

// On failure the error message takes the place of the description, so a failed comparison shows
// the reason.
std::string Describe(CTHOST* pHost) {
  char szText[CTHOST_DESCRIPTION_SIZE];
  if (CtHostDescribe(pHost, szText, sizeof szText) != CTHOST_OK) return CtHostErrorMessage(pHost);
  return szText;
}

TEST(CtHostDescribe, SaysWhatTheHeaderHolds) {
  // Stored by columns from the right, each from the top; a name with a control
  // byte; one size field that is not a number.
  CTFILESPEC spec;
  // With the lines stored as columns, the 100 lines become the width and the 20 pixels the height.
  spec.nPixelsPerLine = 20;
  spec.nLines = 100;
  spec.nSeparations = 2;
  // Mask 5 is 1 + 4, cyan and yellow, which agrees with the two separations.
  spec.bySeparationMask = 5;
  spec.byScanDirection = 7;
  spec.byUnits = 1;
  spec.name = "Bad\x01name";
  // The field reads as 10 inches, and 100 columns over 10 inches give 10 pixels per inch, or
  // 3.93701 per centimetre. The other field holds no number, so that direction is described with
  // 72.
  spec.heightField = "+.10000000E+02";
  spec.widthField = "not a size";
  const std::vector<uint8_t> file = BuildCtFile(spec);
  HOSTPTR host = MakeHost();
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  // The compression text is taken from the host's own info, so its wording is not fixed here.
  const std::string expected =
      "size:          100 x 20 pixels, 32 bits per pixel (colour)\n"
      "resolution:    10 x 72 pixels per inch (3.93701 x 28.3465 per centimetre)\n"
      "compression:   " + std::string(info.szCompression) + "\n"
      "name:          \"Bad\\x01name\"\n"
      "separations:   2: cyan yellow (mask 5)\n"
      "scan:          stored lines are columns from the right, each from the top (7)\n"
      "stored:        100 lines of 20 pixels\n"
      "units:         inches\n"
      "physical size: \"not a size\" (not a size) and \"+.10000000E+02\" in the header's fields\n";
  EXPECT_EQ(Describe(host.get()), expected);
}

TEST(CtHostDescribe, RefusesAShortBufferAndNoFile) {
  HOSTPTR host = MakeHost();
  char szText[16];
  // The buffer is too short as well, but the missing file is reported first.
  EXPECT_EQ(CtHostDescribe(host.get(), szText, sizeof szText), CTHOST_ERR_STATE);
  ASSERT_EQ(CtHostOpenPath(host.get(), SamplePath("chart.ct").c_str()), CTHOST_OK);
  EXPECT_EQ(CtHostDescribe(host.get(), szText, sizeof szText), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostDescribe(host.get(), nullptr, 0), CTHOST_ERR_ARGUMENT);
  // rfind with position 0 matches at the start only, so this checks the first line. The refused
  // calls above have left the file open.
  EXPECT_EQ(Describe(host.get()).rfind("size:          45 x 30 pixels", 0), 0u);
  // Scan directions run from 0 to 7; the values just outside have no description.
  EXPECT_EQ(CtHostDescribeScan(8), nullptr);
  EXPECT_EQ(CtHostDescribeScan(-1), nullptr);
}

// 72 per inch is 2834.646 per metre, which rounds to 2835, so 2835 is taken as exactly 72 and
// gives 2834646 per kilometre. For 1000, 25 and 26 per inch give 984 and 1024, so the value is
// just multiplied by 1000.
TEST(CtHostResolution, PerMetreTakesTheWholeNumberPerInchItRounds) {
  struct {
    uint32_t nPerMetre;
    int nCode;
    int32_t nPerKm;
  } const kCases[] = {
      {2835, CTHOST_OK, 2834646},        // 72 per inch
      {3780, CTHOST_OK, 3779528},        // 96 per inch
      {1000, CTHOST_OK, 1000000},        // 25.4 per inch: no whole number rounds to it
      {0, CTHOST_ERR_RESOLUTION, -1},
      {4294967295u, CTHOST_ERR_RESOLUTION, -1},  // beyond the filter's unit
  };
  for (const auto& c : kCases) {
    // Preset to -1, which the refused cases expect to find unchanged.
    int32_t nPerKm = -1;
    EXPECT_EQ(CtHostResolutionFromPerMetre(c.nPerMetre, &nPerKm), c.nCode) << c.nPerMetre;
    EXPECT_EQ(nPerKm, c.nPerKm) << c.nPerMetre;
  }
}

}  // namespace
