// The exact bytes of an exported header, and reading it back.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "block/memory.h"
#include "ct/ctformat.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"

namespace {

// Copies the characters alone, with no terminator and no change of size, so the vector must
// already reach nOffset + text.size().
void PutText(std::vector<uint8_t>* pBytes, size_t nOffset, const std::string& text) {
  std::memcpy(pBytes->data() + nOffset, text.data(), text.size());
}

// Writes the header of the block through WriteCtHeader; the host's output.
std::vector<uint8_t> WriteHeader(FakeHost* pHost) {
  EXPECT_EQ(WriteCtHeader(&pHost->block), 1);
  EXPECT_EQ(pHost->calls.size(), 1u);
  EXPECT_EQ(pHost->calls[0].kind, CALLBACK_KIND::WRITE);
  EXPECT_EQ(pHost->calls[0].args[0], 2048);  // one call, all of it, progress 0
  EXPECT_EQ(pHost->calls[0].args[1], 0);
  return pHost->output;
}

// Sets both resolutions to the default, so a test that wants others assigns them after this call.
// The block gets the pointer and not the characters, so the name has to live until the header is
// written.
void Describe(FakeHost* pHost, int nWidth, int nHeight, int nDepth, const char16_t* pszName) {
  pHost->block.nWidth = nWidth;
  pHost->block.nHeight = nHeight;
  pHost->block.nBitsPerPixel = nDepth;
  pHost->block.nXResolution = CT_DEFAULT_RESOLUTION;
  pHost->block.nYResolution = CT_DEFAULT_RESOLUTION;
  pHost->block.pszName = reinterpret_cast<const WCHAR*>(pszName);  // wchar_t on Windows, UTF-16 too
}

// Five pixels by three lines at 72 pixels per inch: the height is 3 / 72 * 25.4 = 1.05833 mm, the
// width 5 / 72 * 25.4 = 1.76389 mm. The last digits differ from the exact quotients because the
// resolution is a whole number. Height comes before width, and the line count before the pixel
// count.
std::vector<uint8_t> GreyFiveByThree() {
  std::vector<uint8_t> expected(2048, 0);
  PutText(&expected, 0, "abc");
  PutText(&expected, 80, "CT");
  expected[1025] = 1;
  expected[1027] = 8;
  // The number fields touch: two of 14 characters from 1028 and 1042, then two of 12 from 1056 and
  // 1068, with no terminators between.
  PutText(&expected, 1028, "+.10583336E+01");
  PutText(&expected, 1042, "+.17638893E+01");
  PutText(&expected, 1056, "+00000000003");
  PutText(&expected, 1068, "+00000000005");
  return expected;
}

TEST(WriteCtHeader, GreyFiveByThreeNamedAbc) {
  FakeHost host;
  Describe(&host, 5, 3, 8, u"abc");
  EXPECT_EQ(WriteHeader(&host), GreyFiveByThree());
}

TEST(WriteCtHeader, ColourDepthsStoreFourSeparationsAndANullNameLeavesTheFieldZero) {
  // Both depths must give the same bytes: the header tells colour from grey only by separation
  // count and mask.
  for (int nDepth : {24, 32}) {
    SCOPED_TRACE(nDepth);
    FakeHost host;
    Describe(&host, 5, 3, nDepth, nullptr);
    std::vector<uint8_t> expected = GreyFiveByThree();
    std::memset(expected.data(), 0, 80);
    expected[1025] = 4;
    expected[1027] = 15;
    EXPECT_EQ(WriteHeader(&host), expected);
  }
}

// Resolutions that are not positive are written as import's 72 pixels per inch.
TEST(WriteCtHeader, ResolutionsNotAboveZeroCountAsSeventyTwoPixelsPerInch) {
  FakeHost host;
  Describe(&host, 5, 3, 8, u"abc");
  host.block.nXResolution = 0;
  host.block.nYResolution = -5;
  EXPECT_EQ(WriteHeader(&host), GreyFiveByThree());
}

TEST(WriteCtHeader, SubMillimetreSizesAndLargestCounts) {
  FakeHost host;
  Describe(&host, INT32_MAX, 1, 32, nullptr);
  // The size in millimetres is pixels * 1000000 / resolution: 1 * 1000000 / 2000000 = 0.5 takes
  // exponent 00, and the 1000000 of the width takes exponent 07.
  host.block.nYResolution = 2000000;    // 0.5 mm high
  host.block.nXResolution = INT32_MAX;  // 1000 metres wide
  std::vector<uint8_t> header = WriteHeader(&host);
  EXPECT_EQ(std::string(header.begin() + 1028, header.begin() + 1042), "+.50000000E+00");
  EXPECT_EQ(std::string(header.begin() + 1042, header.begin() + 1056), "+.10000000E+07");
  EXPECT_EQ(std::string(header.begin() + 1056, header.begin() + 1068), "+00000000001");
  EXPECT_EQ(std::string(header.begin() + 1068, header.begin() + 1080), "+02147483647");
  EXPECT_EQ(header[1080], 0);
}

TEST(WriteCtHeader, AFailedWriteIsACallbackErrorUnlessTheHostAborted) {
  for (bool bAbort : {false, true}) {
    FakeHost host;
    Describe(&host, 5, 3, 8, u"abc");
    host.writeFault.nFailAt = 1;
    host.writeFault.bAbort = bAbort;
    EXPECT_EQ(WriteCtHeader(&host.block), 0);
    EXPECT_EQ(host.block.nError, bAbort ? FLTERR_ABORTED : FLTERR_CALLBACK);
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::WRITE), 1);
  }
}

// Writes and reads back, the way a host exports and then opens the file.
struct ROUNDTRIP {
  int nWidth, nHeight;
  // In pixels per 1000 metres: 100 pixels per inch is 100 / 0.0254 * 1000, rounded to 3937008.
  int32_t nXResolution, nYResolution;
};

// The header stores sizes in millimetres and no resolution, so reading back has to work it out
// from the pixel count and the size.
const ROUNDTRIP kRoundTrips[] = {
    {640, 480, 3937008, CT_DEFAULT_RESOLUTION},  // 100 and 72 pixels per inch
    {5, 3, 11811024, 23622047},                  // 300 and 600
    {1, 1, 2147483647, 1000001},                 // sizes far below a millimetre
    {3000, 2000, 1, 7},                          // sizes of kilometres
    {7, 9, 123456789, 98765},
};

// The mantissa has eight digits, so rounding it shifts a value by a relative 5e-8 at most; 1e-7
// leaves room for that, and 0.5 for rounding to a whole number. For 3937008 the limit is about
// 0.89, so only the same number passes; for 2147483647 it is about 215.
void ExpectNear(int32_t nResolution, int32_t nExpected) {
  EXPECT_LE(std::fabs(static_cast<double>(nResolution) - nExpected), 1e-7 * nExpected + 0.5)
      << nResolution << " for " << nExpected;
}

TEST(WriteCtHeader, AnExportedHeaderReadsBackItsResolution) {
  for (bool bTransposed : {false, true}) {
    for (const ROUNDTRIP& c : kRoundTrips) {
      SCOPED_TRACE(std::to_string(c.nXResolution) + " x " + std::to_string(c.nYResolution) +
                   (bTransposed ? " transposed" : ""));
      ResetAllocationCounts();
      FakeHost exporter;
      Describe(&exporter, c.nWidth, c.nHeight, 8, u"round trip");
      exporter.block.nXResolution = c.nXResolution;
      exporter.block.nYResolution = c.nYResolution;
      FakeHost importer;
      importer.input = WriteHeader(&exporter);
      // Stored lines as columns: the header's height runs across the image.
      if (bTransposed) importer.input[CT_OFFSET_SCAN] = CTSCAN_TRANSPOSED;
      ASSERT_EQ(ReadCtHeader(&importer.block), 1);
      if (bTransposed) {
        // A header of 5 pixels by 3 lines becomes an image 3 wide and 5 high, and the resolutions
        // change places with the sizes.
        EXPECT_EQ(importer.block.nWidth, c.nHeight);
        EXPECT_EQ(importer.block.nHeight, c.nWidth);
        ExpectNear(importer.block.nXResolution, c.nYResolution);
        ExpectNear(importer.block.nYResolution, c.nXResolution);
      } else {
        EXPECT_EQ(importer.block.nWidth, c.nWidth);
        EXPECT_EQ(importer.block.nHeight, c.nHeight);
        ExpectNear(importer.block.nXResolution, c.nXResolution);
        ExpectNear(importer.block.nYResolution, c.nYResolution);
      }
      ReleaseBlock(importer.block.pPalette);
      ReleaseBlock(importer.block.pFilterData);
      EXPECT_EQ(BlocksHeld(), 0);
    }
  }
}

// The thread's character set is its LC_CTYPE off Windows; on Windows it is the
// thread locale's ANSI code page, never UTF-8 (tests/windows/ct_name_test.cpp).
#ifndef _WIN32
// Names are converted in the thread's character set and cut after the last
// whole character that fits the 80 bytes.
class WriteCtHeaderNameTest : public ::testing::Test {
 protected:
  // setlocale changes the whole process, so TearDown has to set "C" again for later tests. If the
  // locale is missing, the test body does not run.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  std::string NameField(const std::u16string& name) {
    FakeHost host;
    Describe(&host, 5, 3, 8, name.c_str());
    std::vector<uint8_t> header = WriteHeader(&host);
    // A name of 80 bytes fills 0 to 79, so a terminator written after it would overwrite this C.
    EXPECT_EQ(header[80], 'C');
    EXPECT_EQ(header[81], 'T');
    return std::string(header.begin(), header.begin() + 80);
  }
};

std::string Repeat(const std::string& text, int nTimes) {
  std::string result;
  for (int i = 0; i < nTimes; ++i) result += text;
  return result;
}

std::u16string Repeat(const std::u16string& text, int nTimes) {
  std::u16string result;
  for (int i = 0; i < nTimes; ++i) result += text;
  return result;
}

// The text may have at most 80 bytes; a longer one would wrap the unsigned difference and make the
// string constructor throw.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), '\0'); }

// Counted in converted bytes, 41 two-byte characters make 82 and are cut to 40, exactly 80; behind
// a leading a, 1 + 40 * 2 = 81 falls to 79. 27 three-byte characters make 81 and fall to 78. A
// surrogate pair is two UTF-16 units but one four-byte character, so 1 + 20 * 4 = 81 falls to 77.
TEST_F(WriteCtHeaderNameTest, NamesAreCutAtACharacterBoundaryWithinEightyBytes) {
  const struct {
    const char* pszName;
    std::u16string name;
    std::string field;  // before padding with zero bytes to 80
  } cases[] = {
      {"79 bytes", std::u16string(79, u'n'), std::string(79, 'n')},
      {"80 bytes, no terminator", std::u16string(80, u'n'), std::string(80, 'n')},
      {"100 bytes", std::u16string(100, u'n'), std::string(80, 'n')},
      {"two-byte characters", Repeat(u"\u00e9", 41), Repeat("\xc3\xa9", 40)},
      {"two-byte character across byte 80", u"a" + Repeat(u"\u00e9", 40),
       "a" + Repeat("\xc3\xa9", 39)},
      {"three-byte characters", Repeat(u"\u4e2d", 27), Repeat("\xe4\xb8\xad", 26)},
      {"surrogate pairs", u"a" + Repeat(u"\U0001F600", 20), "a" + Repeat("\xf0\x9f\x98\x80", 19)},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(NameField(c.name), Padded(c.field));
  }
}

#endif

}  // namespace
