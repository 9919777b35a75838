// The colour conversion through ICC profiles: each import and export path
// against LittleCMS run on the same pixels, what stays untouched without a
// CMYK profile, and the refused profiles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cthost/cthost_fixture.h"

namespace {

// Ghostscript's press profile (libgs-common) and an RGB profile of
// icc-profiles-free: installed by the CI, never kept in the repository.
const char* const kCmykProfile = CTHOST_TEST_CMYK_PROFILE;
const char* const kRgbProfile = CTHOST_TEST_RGB_PROFILE;

// GTEST_SKIP returns from the function it stands in, so this must be written in the test body
// itself. A missing file of either kind skips the whole test.
#define NEED_PROFILES()                                                                         \
  if (!std::filesystem::exists(kCmykProfile) || !std::filesystem::exists(kRgbProfile))          \
  GTEST_SKIP() << "no " << kCmykProfile << " or " << kRgbProfile                                \
               << " (install libgs-common and icc-profiles-free)"

// The same conversion made by LittleCMS directly.
std::vector<uint8_t> Reference(const char* pszFrom, cmsUInt32Number nFromType, const char* pszTo,
                               cmsUInt32Number nToType, int nIntent, bool bBlackPoint,
                               const std::vector<uint8_t>& in, size_t nPixels) {
  // A null path stands for the built-in sRGB, matching a host that was given no RGB profile.
  const auto Open = [](const char* pszPath) {
    return pszPath != nullptr ? cmsOpenProfileFromFile(pszPath, "r") : cmsCreate_sRGBProfile();
  };
  cmsHPROFILE hFrom = Open(pszFrom);
  cmsHPROFILE hTo = Open(pszTo);
  // nIntent goes to LittleCMS unmapped. The import test passes CTHOST_INTENT_ values here, so its
  // comparison relies on those numbers being LittleCMS's own.
  cmsHTRANSFORM hTransform = cmsCreateTransform(hFrom, nFromType, hTo, nToType, nIntent,
                                                bBlackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
  // T_CHANNELS reads the channel count out of the pixel type: 3 for TYPE_RGB_8, 4 for TYPE_CMYK_8.
  // The size counts one byte per channel, so only 8-bit types may be passed.
  std::vector<uint8_t> out(nPixels * T_CHANNELS(nToType));
  cmsDoTransform(hTransform, in.data(), out.data(), static_cast<cmsUInt32Number>(nPixels));
  cmsDeleteTransform(hTransform);
  cmsCloseProfile(hFrom);
  cmsCloseProfile(hTo);
  return out;
}

// Two hosts get the same file and rows, and just one has its colour settings touched. Comparing
// their output shows any effect of the settings without needing reference pixels.
TEST(CtHostColour, WithoutACmykProfileNothingChanges) {
  const std::vector<uint8_t> file = MakeCtFile(9, 6, 0x0f);
  HOSTPTR plain = MakeHost();
  HOSTPTR set = MakeHost();
  // Intent, black point and an RGB profile alone convert nothing; a CMYK
  // profile set and taken back leaves nothing behind.
  ASSERT_EQ(CtHostSetIntent(set.get(), CTHOST_INTENT_PERCEPTUAL), CTHOST_OK);
  ASSERT_EQ(CtHostSetBlackPointCompensation(set.get(), 0), CTHOST_OK);
  // An existence check instead of NEED_PROFILES, so that the rest of the test still runs where the
  // profiles are not installed.
  if (std::filesystem::exists(kCmykProfile)) {
    ASSERT_EQ(CtHostSetProfilePath(set.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK);
    // A null path takes the profile out of the role again, after which its name reads as an empty
    // string.
    ASSERT_EQ(CtHostSetProfilePath(set.get(), CTHOST_PROFILE_CMYK, nullptr), CTHOST_OK);
  }
  EXPECT_STREQ(CtHostProfileName(set.get(), CTHOST_PROFILE_CMYK), "");
  ASSERT_EQ(CtHostOpenMemory(plain.get(), file.data(), file.size()), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(set.get(), file.data(), file.size()), CTHOST_OK);
  for (int nDepth : {8, 24, 32}) {
    CTHOST_IMPORT request{};
    request.nDepth = nDepth;
    EXPECT_EQ(CollectImport(set.get(), request).rows, CollectImport(plain.get(), request).rows) << nDepth;
  }
  for (int nDepth : {8, 24}) {
    ROWS rows = DecodeCtRows(file, nDepth);
    CTHOST_EXPORT request{};
    request.nWidth = rows.nWidth;
    request.nHeight = rows.nHeight;
    request.nDepth = nDepth;
    std::vector<uint8_t> fromPlain, fromSet;
    ASSERT_EQ(ExportToBytes(plain.get(), request, rows, &fromPlain), CTHOST_OK);
    ASSERT_EQ(ExportToBytes(set.get(), request, rows, &fromSet), CTHOST_OK);
    EXPECT_TRUE(fromPlain == fromSet) << nDepth;
  }
}

// Every way the filter delivers rows (scan directions, width parity, bands,
// regions) gives the inks through the profiles, at depth 24 and 8.
TEST(CtHostColour, ImportIsTheInksThroughTheProfiles) {
  NEED_PROFILES();
  // One file layout with the settings to import it under. byScan is the header's scan direction;
  // with 4 and 7 the stored lines are columns, so nLines becomes the width of the image.
  struct CASE {
    int nPixelsPerLine, nLines;
    uint8_t byScan;
    int nIntent;
    bool bBlackPoint;
    bool bRegion;
  };
  // The image widths come out as 17, 16, 13, 7 and 31. The third case, for example, stores 13
  // lines of 9 pixels by columns, which makes an image 13 wide and 9 high.
  const CASE kCases[] = {
      {17, 9, 0, CTHOST_INTENT_RELATIVE, true, false},  {16, 11, 1, CTHOST_INTENT_PERCEPTUAL, true, false},
      {9, 13, 4, CTHOST_INTENT_SATURATION, false, false}, {12, 7, 7, CTHOST_INTENT_ABSOLUTE, false, true},
      {31, 5, 2, CTHOST_INTENT_RELATIVE, false, true},
  };
  for (const CASE& c : kCases) {
    const std::vector<uint8_t> file = MakeCtFile(c.nPixelsPerLine, c.nLines, 0x0f, c.byScan);
    HOSTPTR host = MakeHost();
    ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK)
        << CtHostErrorMessage(host.get());
    ASSERT_EQ(CtHostSetIntent(host.get(), c.nIntent), CTHOST_OK);
    ASSERT_EQ(CtHostSetBlackPointCompensation(host.get(), c.bBlackPoint ? 1 : 0), CTHOST_OK);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    // The inks come from the fixture's own decoder and not from the host, so an error in the
    // host's reading cannot cancel out in the comparison.
    ROWS inks = DecodeCtRows(file, 32);
    CTHOST_IMPORT request{};
    request.nOrder = CTHOST_ORDER_TOP_FIRST;
    // Bands of two rows do not divide the odd heights: the 9 rows of the first case leave a single
    // row for the last band.
    request.nBandRows = 2;
    // The reference is cropped to the same rectangle as the request. For the fourth case, 7 wide
    // and 12 high, that is left 1, top 2, right 5, bottom 11.
    if (c.bRegion) {
      request.bRegion = 1;
      request.nLeft = 1;
      request.nTop = 2;
      request.nRight = inks.nWidth - 2;
      request.nBottom = inks.nHeight - 1;
      inks = CropRows(inks, 1, 2, inks.nWidth - 2, inks.nHeight - 1);
    }
    // Four bytes per pixel, one for each ink. This has to follow the crop, because Reference
    // converts exactly this many pixels.
    const size_t nPixels = inks.bytes.size() / 4;
    request.nDepth = 24;
    const COLLECTED rgb = CollectImport(host.get(), request);
    ASSERT_EQ(rgb.nCode, CTHOST_OK) << CtHostErrorMessage(host.get());
    // No RGB profile is set yet, so the target is the built-in sRGB, which Reference takes as a
    // null path.
    EXPECT_EQ(rgb.rows.bytes, Reference(kCmykProfile, TYPE_CMYK_8, nullptr, TYPE_RGB_8, c.nIntent, c.bBlackPoint,
                                        inks.bytes, nPixels))
        << "scan " << int{c.byScan};
    // The profile changes while the file stays open, and the next import must already use it: the
    // conversion may not be fixed when the file is opened.
    ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_RGB, kRgbProfile), CTHOST_OK);
    EXPECT_EQ(CollectImport(host.get(), request).rows.bytes,
              Reference(kCmykProfile, TYPE_CMYK_8, kRgbProfile, TYPE_RGB_8, c.nIntent, c.bBlackPoint, inks.bytes,
                        nPixels))
        << "scan " << int{c.byScan};
    request.nDepth = 8;
    const COLLECTED grey = CollectImport(host.get(), request);
    ASSERT_EQ(grey.nCode, CTHOST_OK) << CtHostErrorMessage(host.get());
    // Grey rows are packed at one byte per pixel.
    ASSERT_EQ(grey.rows.bytes.size(), nPixels);
    // The inks at depth 32 stay as they are.
    request.nDepth = 32;
    // ROWS compares width, height and depth along with the bytes, so the shape of the region is
    // checked here too.
    EXPECT_EQ(CollectImport(host.get(), request).rows, inks);
  }
}

// RGB rows are separated as LittleCMS separates them; grey rows through the
// built-in grey (sRGB's tone curve) as the same levels in sRGB, within a level.
TEST(CtHostColour, ExportSeparatesThroughTheProfile) {
  NEED_PROFILES();
  HOSTPTR host = MakeHost();
  ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK);
  // Takes rows through an export and back: the file written is reopened in the same host and
  // imported at depth 32, where the inks are not converted, so the result shows the export's
  // separation alone. The checks are EXPECT because a fatal assertion cannot be used in a function
  // that returns a value.
  const auto Separate = [&](const ROWS& rows) {
    CTHOST_EXPORT request{};
    request.nWidth = rows.nWidth;
    request.nHeight = rows.nHeight;
    request.nDepth = rows.nDepth;
    std::vector<uint8_t> file;
    EXPECT_EQ(ExportToBytes(host.get(), request, rows, &file), CTHOST_OK) << CtHostErrorMessage(host.get());
    EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    CTHOST_INFO info{};
    EXPECT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
    // Grey rows come through here as well: with a CMYK profile set they too are written as four
    // inks.
    EXPECT_EQ(info.nSeparations, 4);
    CTHOST_IMPORT inks{};
    inks.nDepth = 32;
    const ROWS got = CollectImport(host.get(), inks).rows;
    // The host is shared by all calls, so the file is closed before the next export.
    CtHostCloseFile(host.get());
    return got.bytes;
  };
  ROWS rgb;
  rgb.nWidth = 7;
  rgb.nHeight = 5;
  rgb.nDepth = 24;
  rgb.bytes.resize(rgb.RowBytes() * rgb.nHeight);
  // The product wraps at 256 and i / 5 shifts the pattern every five bytes, so neighbouring pixels
  // differ. Byte 5, for example, is 265 + 1 = 266, stored as 10.
  for (size_t i = 0; i < rgb.bytes.size(); ++i) rgb.bytes[i] = static_cast<uint8_t>(i * 53 + i / 5);
  // This host was never given an intent or a black point setting, so the comparison also pins the
  // defaults: relative colorimetric with black point compensation. The 35 pixels are 7 x 5.
  EXPECT_EQ(Separate(rgb), Reference(nullptr, TYPE_RGB_8, kCmykProfile, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC,
                                     true, rgb.bytes, 35));

  ROWS grey;
  grey.nWidth = 16;
  grey.nHeight = 16;
  grey.nDepth = 8;
  // Copied while grey has no bytes yet, so neutral takes over just the dimensions and is filled
  // separately below.
  ROWS neutral = grey;
  neutral.nDepth = 24;
  // One pixel for each of the 256 levels, in order, so ink k of level i lies at 4 * i + k in the
  // separated bytes.
  for (int i = 0; i < 256; ++i) {
    grey.bytes.push_back(static_cast<uint8_t>(i));
    neutral.bytes.insert(neutral.bytes.end(), 3, static_cast<uint8_t>(i));
  }
  const std::vector<uint8_t> fromGrey = Separate(grey);
  const std::vector<uint8_t> fromNeutral = Separate(neutral);
  ASSERT_EQ(fromGrey.size(), fromNeutral.size());
  for (size_t i = 0; i < fromGrey.size(); ++i) {
    // The two paths run through different source profiles, so rounding may set them one level
    // apart.
    EXPECT_NEAR(fromGrey[i], fromNeutral[i], 1) << "level " << i / 4 << " ink " << i % 4;
  }
  // Byte 1023, the black ink of level 255.
  EXPECT_EQ(fromGrey[4 * 255 + 3], 0) << "white paper takes no ink";
}

// The conversion a caller runs itself, from several threads at once, is the
// import's.
TEST(CtHostColour, ConversionOnTheCallersThreadsEqualsTheImport) {
  NEED_PROFILES();
  const std::vector<uint8_t> file = MakeCtFile(64, 48, 0x0f);
  HOSTPTR host = MakeHost();
  // Without a CMYK profile there is no conversion to prepare, which is a matter of state and not
  // of the arguments.
  EXPECT_EQ(CtHostPrepareColour(host.get(), 32, 24), CTHOST_ERR_STATE);
  ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK);
  EXPECT_EQ(CtHostConvertColour(host.get(), 32, 24, file.data(), nullptr, 0), CTHOST_ERR_ARGUMENT);
  // Neither depth is 32, so there are no inks on either side to convert.
  EXPECT_EQ(CtHostPrepareColour(host.get(), 24, 8), CTHOST_ERR_ARGUMENT);
  // Prepared once, on this thread, before any of the threads below converts.
  ASSERT_EQ(CtHostPrepareColour(host.get(), 32, 24), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT request{};
  request.nDepth = 24;
  const ROWS expected = CollectImport(host.get(), request).rows;
  const ROWS inks = DecodeCtRows(file, 32);
  // Sized in full beforehand: the threads write into it at fixed offsets, and a reallocation would
  // pull the memory from under them.
  std::vector<uint8_t> got(expected.bytes.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads start.
    threads.emplace_back([&, t] {
      // Each thread takes every fourth row from its own number on: thread 1 converts rows 1, 5, 9
      // up to 45 of the 48. No row is written by two threads, so the output needs no lock.
      for (int32_t y = t; y < inks.nHeight; y += 4) {
        CtHostConvertColour(host.get(), 32, 24, inks.Row(y), got.data() + expected.RowBytes() * y, inks.nWidth);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(got, expected.bytes);
}

// A pushed file imports on the library's own thread: its conversion is the
// one set when it started, even when the settings change while it runs.
TEST(CtHostColour, PushedImportKeepsItsConversion) {
  NEED_PROFILES();
  // 300 lines of 40 pixels in four inks are 48000 bytes, enough to arrive in many pieces after the
  // settings have changed.
  const std::vector<uint8_t> file = MakeCtFile(40, 300, 0x0f);
  HOSTPTR host = MakeHost();
  ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT request{};
  request.nDepth = 24;
  const ROWS expected = CollectImport(host.get(), request).rows;
  // The expected rows are taken by an ordinary import first; the same host then receives the file
  // by pushing.
  CtHostCloseFile(host.get());

  std::vector<uint8_t> got(expected.bytes.size());
  ASSERT_EQ(CtHostOpenPush(host.get()), CTHOST_OK);
  size_t nAt = 0;
  int nCode = CTHOST_PUSH_MORE;
  // The code turns from CTHOST_PUSH_MORE to CTHOST_OK once the header is complete. The loop then
  // stops with nAt at the end of the header, so the import starts before any sample has been
  // pushed.
  for (; nAt < CTHOST_HEADER_SIZE && nCode == CTHOST_PUSH_MORE; nAt += 512) {
    nCode = CtHostPushBytes(host.get(), file.data() + nAt, 512);
  }
  ASSERT_EQ(nCode, CTHOST_OK) << CtHostErrorMessage(host.get());
  nCode = CtHostImportPushToBuffer(host.get(), &request, got.data(), static_cast<ptrdiff_t>(expected.RowBytes()),
                                   nullptr, nullptr);
  bool bChanged = false;
  while (nCode == CTHOST_PUSH_MORE && nAt < file.size()) {
    const size_t cbPiece = std::min<size_t>(1000, file.size() - nAt);
    nCode = CtHostPushBytes(host.get(), file.data() + nAt, cbPiece);
    nAt += cbPiece;
    // Done once, after the first 1000 bytes of samples, so that most of the image is still to come
    // under the changed settings.
    if (!bChanged) {
      // Midway: another intent, then no profile at all.
      EXPECT_EQ(CtHostSetIntent(host.get(), CTHOST_INTENT_PERCEPTUAL), CTHOST_OK);
      EXPECT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, nullptr), CTHOST_OK);
      bChanged = true;
    }
  }
  // The end is announced only while the import still asks for bytes; otherwise the last piece has
  // already settled the code.
  if (nCode == CTHOST_PUSH_MORE) nCode = CtHostPushEnd(host.get());
  ASSERT_EQ(nCode, CTHOST_OK) << CtHostErrorMessage(host.get());
  EXPECT_EQ(got, expected.bytes);
}

TEST(CtHostColour, ProfilesInUseAreGivenBackWithTheirNames) {
  NEED_PROFILES();
  HOSTPTR host = MakeHost();
  // Starts at 1 so that the 0 expected below must have been written by the call.
  size_t cbProfile = 1;
  // A null buffer asks for the size alone. A role without a profile answers with success and 0
  // bytes, not with an error.
  ASSERT_EQ(CtHostGetProfile(host.get(), CTHOST_PROFILE_CMYK, nullptr, 0, &cbProfile), CTHOST_OK);
  EXPECT_EQ(cbProfile, 0u);
  EXPECT_STREQ(CtHostProfileName(host.get(), CTHOST_PROFILE_RGB), "sRGB (built in)");
  // The built-in sRGB as bytes reads back as an RGB profile.
  ASSERT_EQ(CtHostGetProfile(host.get(), CTHOST_PROFILE_RGB, nullptr, 0, &cbProfile), CTHOST_OK);
  std::vector<uint8_t> srgb(cbProfile);
  ASSERT_EQ(CtHostGetProfile(host.get(), CTHOST_PROFILE_RGB, srgb.data(), srgb.size(), &cbProfile), CTHOST_OK);
  // An ICC profile opens with a 128-byte header whose bytes 16 to 19 name the colour space, padded
  // with a space for RGB.
  ASSERT_GT(cbProfile, 128u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&srgb[16]), 4), "RGB ");
  // A CMYK profile given as bytes is given back as it was.
  const std::vector<uint8_t> cmyk = ReadWholeFile(kCmykProfile);
  ASSERT_EQ(CtHostSetProfileMemory(host.get(), CTHOST_PROFILE_CMYK, cmyk.data(), cmyk.size()), CTHOST_OK);
  ASSERT_EQ(CtHostGetProfile(host.get(), CTHOST_PROFILE_CMYK, nullptr, 0, &cbProfile), CTHOST_OK);
  std::vector<uint8_t> back(cbProfile);
  ASSERT_EQ(CtHostGetProfile(host.get(), CTHOST_PROFILE_CMYK, back.data(), back.size(), &cbProfile), CTHOST_OK);
  EXPECT_EQ(back, cmyk);
  ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK);
  const std::string name = CtHostProfileName(host.get(), CTHOST_PROFILE_CMYK);
  EXPECT_NE(name.find(kCmykProfile), std::string::npos) << name;
}

// A profile that cannot be used is refused with a sentence naming it; the
// role keeps its profile, and an export then writes nothing.
TEST(CtHostColour, RefusedProfilesAreNamed) {
  NEED_PROFILES();
  const std::string missing = ScratchPath("no-such-profile.icc");
  const std::string garbage = ScratchPath("garbage.icc");
  // 300 bytes are more than an ICC header takes, so it is the content that makes this no profile,
  // not its length.
  WriteWholeFile(garbage, std::vector<uint8_t>(300, 0x41));
  struct CASE {
    int nRole;
    std::string path;
    // A part of the message that must appear in addition to the path.
    const char* pszSaying;
  };
  const CASE kCases[] = {
      {CTHOST_PROFILE_CMYK, missing, "cannot be read"},
      {CTHOST_PROFILE_CMYK, garbage, "cannot be read as an ICC profile"},
      {CTHOST_PROFILE_CMYK, kRgbProfile, "is for RGB, not CMYK"},
      {CTHOST_PROFILE_RGB, kCmykProfile, "is for CMYK, not RGB"},
      {CTHOST_PROFILE_GREY, kRgbProfile, "is for RGB, not grey"},
      {CTHOST_PROFILE_CMYK, ScratchPath(""), "cannot be read"},
  };
  HOSTPTR host = MakeHost();
  ASSERT_EQ(CtHostSetProfilePath(host.get(), CTHOST_PROFILE_CMYK, kCmykProfile), CTHOST_OK);
  // Copied into a string, so the check after all the refusals compares with the name as it was
  // before them.
  const std::string kept = CtHostProfileName(host.get(), CTHOST_PROFILE_CMYK);
  for (const CASE& c : kCases) {
    EXPECT_EQ(CtHostSetProfilePath(host.get(), c.nRole, c.path.c_str()), CTHOST_ERR_PROFILE) << c.path;
    const std::string message = CtHostErrorMessage(host.get());
    EXPECT_NE(message.find(c.path), std::string::npos) << message;
    EXPECT_NE(message.find(c.pszSaying), std::string::npos) << message;
  }
  const std::vector<uint8_t> bytes(200, 0);
  EXPECT_EQ(CtHostSetProfileMemory(host.get(), CTHOST_PROFILE_RGB, bytes.data(), bytes.size()), CTHOST_ERR_PROFILE);
  // Bytes have no path to quote, so the message names the role instead.
  EXPECT_NE(std::string(CtHostErrorMessage(host.get())).find("RGB profile given as bytes"), std::string::npos);
  // The file itself would be accepted for CMYK; it is the role number that is refused, hence an
  // argument error and not a profile error.
  EXPECT_EQ(CtHostSetProfilePath(host.get(), 3, kCmykProfile), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostSetIntent(host.get(), 4), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostSetIntent(host.get(), -1), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(kept, CtHostProfileName(host.get(), CTHOST_PROFILE_CMYK));

  // An 8-bit palette that is not grey is refused before anything is written.
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
  // Entry 9 becomes (9, 0, 9), the one entry that is not grey. All four pixels below use index 9.
  palette[3 * 9 + 1] = 0;
  ROWS rows;
  rows.nWidth = rows.nHeight = 2;
  rows.nDepth = 8;
  rows.bytes.assign(4, 9);
  CTHOST_EXPORT request{};
  request.nWidth = request.nHeight = 2;
  request.nDepth = 8;
  request.pPalette = palette.data();
  std::vector<uint8_t> file;
  EXPECT_EQ(ExportToBytes(host.get(), request, rows, &file), CTHOST_ERR_PALETTE);
  EXPECT_TRUE(file.empty());
}

}  // namespace
