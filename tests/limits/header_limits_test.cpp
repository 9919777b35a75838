// The header's numeric fields at their limits, through FilterEntry as a host
// drives it: open, then import at each host depth, for files stored by rows
// and by columns, grey and with four separations. Files too large to hold
// are served lazily by the host, and the test's memory holds 64 MiB a block,
// so a file whose buffers would not fit ends in FLTERR_NOMEMORY.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"
#include "tests/support/ink_model.h"
#include "tests/support/test_names.h"

namespace {

constexpr size_t kMemoryPerBlock = size_t{64} << 20;
constexpr uint8_t kPadByte = 0xEE;  // must never reach the host
constexpr int kRowsTaken = 2;       // the host refuses the row after these
constexpr int64_t kPixelsChecked = 4096;  // at each end of a longer row

// One file: the text of its two count fields and how it is stored.
struct LIMITFILE {
  std::string lines, pixels;
  bool bColumns;  // stored lines are image columns
  bool bReversed;  // both reversal bits set
  bool bFour;      // cyan, magenta, yellow and black; else black alone
  // Sizes as the host sees them, for the files that open.
  int64_t nPixels, nLines, nPadded, cbLine, nWidth, nHeight;
};

int64_t FieldValue(const std::string& text) { return std::atoll(text.c_str()); }

LIMITFILE DescribeFile(const std::string& lines, const std::string& pixels, bool bColumns,
                       bool bReversed, bool bFour) {
  LIMITFILE f{lines, pixels, bColumns, bReversed, bFour, 0, 0, 0, 0, 0, 0};
  f.nLines = FieldValue(lines);
  f.nPixels = FieldValue(pixels);
  f.nPadded = f.nPixels + (f.nPixels & 1);
  f.cbLine = f.nPadded * (bFour ? 4 : 1);
  f.nWidth = bColumns ? f.nLines : f.nPixels;
  f.nHeight = bColumns ? f.nPixels : f.nLines;
  return f;
}

uint8_t ScanOf(const LIMITFILE& f) {
  uint8_t byScan = f.bColumns ? CTSCAN_TRANSPOSED : 0;
  if (f.bReversed) byScan |= CTSCAN_LINES_REVERSED | CTSCAN_PIXELS_REVERSED;
  return byScan;
}

// Separation s of image pixel (x, y), y from the top.
uint8_t ImageSample(int64_t x, int64_t y, int64_t s) {
  return static_cast<uint8_t>(x * 37 + y * 101 + s * 53 + 11);
}

// The stored byte at nOffset of the file, from where the scan direction puts
// image pixels.
uint8_t StoredByte(const LIMITFILE& f, int64_t nOffset) {
  const int64_t nData = nOffset - CT_HEADER_SIZE;
  const int64_t nLine = nData / f.cbLine;
  const int64_t s = nData % f.cbLine / f.nPadded;
  const int64_t p = nData % f.nPadded;
  if (p == f.nPixels) return kPadByte;
  int64_t x = 0;
  int64_t y = 0;
  if (f.bColumns) {
    x = f.bReversed ? f.nWidth - 1 - nLine : nLine;
    y = f.bReversed ? p : f.nHeight - 1 - p;
  } else {
    y = f.bReversed ? f.nHeight - 1 - nLine : nLine;
    x = f.bReversed ? f.nWidth - 1 - p : p;
  }
  return ImageSample(x, y, s);
}

// Image pixel (x, y) at the host's depth, by the ink model.
std::array<uint8_t, 4> HostPixel(const LIMITFILE& f, int64_t x, int64_t y, int nDepth) {
  std::array<int, 4> anStored = {-1, -1, -1, -1};  // by mask bit
  if (f.bFour) {
    for (int s = 0; s < 4; ++s) anStored[s] = ImageSample(x, y, s);
  } else {
    anStored[3] = ImageSample(x, y, 0);
  }
  const std::vector<uint8_t> pixel = ModelHostPixel(anStored, nDepth);
  std::array<uint8_t, 4> bytes{};
  std::copy(pixel.begin(), pixel.end(), bytes.begin());
  return bytes;
}

// One import and what it left.
struct OUTCOME {
  int nOpen = 0, nOpenError = 0;
  int nWidth = 0, nHeight = 0, nBitsPerPixel = 0;
  int nImport = 0, nImportError = 0;
  std::vector<DELIVEREDROW> rows;
  int nHeld = 0;  // blocks held after close
};

// Opens the file, sets the host depth and imports rcRegion (all zero: the
// whole image), the host refusing the row after kRowsTaken.
OUTCOME RunImport(const LIMITFILE& f, int nDepth, RECT rcRegion) {
  ResetAllocationCounts();
  LimitAllocationSize(kMemoryPerBlock);
  OUTCOME outcome;
  {
    FakeHost host;
    CTFILESPEC spec;
    spec.nSeparations = f.bFour ? 4 : 1;
    spec.bySeparationMask = f.bFour ? 15 : CTSEP_K;
    spec.byScanDirection = ScanOf(f);
    host.input = BuildCtHeader(spec);
    std::memcpy(host.input.data() + CT_OFFSET_LINES, f.lines.data(), CT_INTEGER_SIZE);
    std::memcpy(host.input.data() + CT_OFFSET_PIXELS, f.pixels.data(), CT_INTEGER_SIZE);
    int64_t cbData = 0;
    if (f.nLines > 0 && f.nPixels > 0) {
      if (__builtin_mul_overflow(f.nLines, f.cbLine, &cbData)) cbData = INT64_MAX / 2;
      host.cbLazyInput = CT_HEADER_SIZE + cbData;
      host.lazyByte = [&f](int64_t nOffset) { return StoredByte(f, nOffset); };
    }
    host.putRowsFault.nFailAt = 1 + kRowsTaken + 1;  // after the announcement
    host.putRowsFault.bAbort = true;

    outcome.nOpen = host.Run(FLTCMD_OPEN);
    outcome.nOpenError = host.block.nError;
    outcome.nWidth = host.block.nWidth;
    outcome.nHeight = host.block.nHeight;
    outcome.nBitsPerPixel = host.block.nBitsPerPixel;
    host.block.nError = 0;
    host.block.nBitsPerPixel = nDepth;
    host.block.rcRegion = rcRegion;
    outcome.nImport = host.Run(FLTCMD_IMPORT);
    outcome.nImportError = host.block.nError;
    outcome.rows = std::move(host.rows);
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  }
  outcome.nHeld = BlocksHeld();
  ResetAllocationCounts();
  return outcome;
}

// The rows delivered are image rows of the rectangle from (nLeft, nTop), in
// host order, each with the progress of its place among nRows; a long row's
// pixels are compared at its two ends.
void ExpectRows(const LIMITFILE& f, int nDepth, const std::vector<DELIVEREDROW>& rows,
                int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nRows) {
  const int cbPixel = nDepth / 8;
  for (size_t k = 0; k < rows.size(); ++k) {
    const DELIVEREDROW& row = rows[k];
    SCOPED_TRACE("delivered row " + std::to_string(k));
    ASSERT_EQ(row.nWidth, nWidth);
    ASSERT_GE(row.nRow, 0);
    ASSERT_LT(row.nRow, nRows);
    EXPECT_EQ(row.nProgress, (static_cast<int64_t>(k) * 200 + nRows) / (2 * nRows));
    const int64_t y = nTop + nRows - 1 - row.nRow;
    for (int64_t i = 0; i < nWidth; ++i) {
      if (i == kPixelsChecked && nWidth > 2 * kPixelsChecked) i = nWidth - kPixelsChecked;
      const std::array<uint8_t, 4> expected = HostPixel(f, nLeft + i, y, nDepth);
      ASSERT_EQ(0, std::memcmp(expected.data(), row.pixels.data() + i * cbPixel,
                               static_cast<size_t>(cbPixel)))
          << "pixel " << i;
    }
  }
}

// What a file gives. U: the open refuses it (FLTERR_UNSUPPORTED) and so does
// the import; R: it opens and delivers correct rows; M: it opens, but the
// import's buffers do not fit the test's memory (FLTERR_NOMEMORY).
struct LIMITCASE {
  const char* pszName;
  std::string lines, pixels;
  // By rows grey, by rows four, by columns grey, by columns four; for the
  // whole image and for the 2 x 2 pixels at its bottom right.
  const char* pszWhole;
  const char* pszCorner;
};

// "+00000000640", for values beyond 32 bits too.
std::string Int(int64_t nValue) {
  std::string digits = std::to_string(nValue < 0 ? -nValue : nValue);
  return (nValue < 0 ? "-" : "+") + std::string(11 - std::min<size_t>(digits.size(), 11), '0') +
         digits;
}

const LIMITCASE kCases[] = {
    // Counts of nothing, one and two.
    {"no lines", Int(0), Int(5), "UUUU", "UUUU"},
    {"one line", Int(1), Int(5), "RRRR", "RRRR"},
    {"two lines", Int(2), Int(5), "RRRR", "RRRR"},
    {"no pixels", Int(3), Int(0), "UUUU", "UUUU"},
    {"one pixel a line", Int(3), Int(1), "RRRR", "RRRR"},
    {"two pixels a line", Int(3), Int(2), "RRRR", "RRRR"},
    {"both 0", Int(0), Int(0), "UUUU", "UUUU"},
    {"both 1", Int(1), Int(1), "RRRR", "RRRR"},
    {"both 2", Int(2), Int(2), "RRRR", "RRRR"},
    // Negative counts, alone and together (their product is positive).
    {"negative lines", Int(-1), Int(5), "UUUU", "UUUU"},
    {"negative pixels", Int(3), Int(-5), "UUUU", "UUUU"},
    {"both negative", Int(-3), Int(-5), "UUUU", "UUUU"},
    {"both -2^31", Int(INT32_MIN), Int(INT32_MIN), "UUUU", "UUUU"},
    {"lines below -2^31", Int(-2147483649LL), Int(5), "UUUU", "UUUU"},
    // 2^31 - 1, 2^31 and twelve digits, in each field and in both.
    {"lines 2^31 - 1", Int(INT32_MAX), Int(1), "UUUU", "UUUU"},
    {"pixels 2^31 - 1", Int(1), Int(INT32_MAX), "UUUU", "UUUU"},
    {"both 2^31 - 1", Int(INT32_MAX), Int(INT32_MAX), "UUUU", "UUUU"},
    {"lines 2^31", Int(2147483648LL), Int(1), "UUUU", "UUUU"},
    {"pixels 2^31", Int(1), Int(2147483648LL), "UUUU", "UUUU"},
    {"both 2^31", Int(2147483648LL), Int(2147483648LL), "UUUU", "UUUU"},
    {"lines of twelve digits", "999999999999", Int(5), "UUUU", "UUUU"},
    {"pixels of twelve digits", Int(3), "999999999999", "UUUU", "UUUU"},
    {"both of twelve digits", "999999999999", "999999999999", "UUUU", "UUUU"},
    {"twelve digits, small", "000000000003", "000000000005", "RRRR", "RRRR"},
    // Padded width: 2^31 - 2, then 2^31.
    {"padded width just below 2^31", Int(1), Int(2147483646), "UUUU", "UUUU"},
    {"padded width 2^31", Int(1), Int(2147483647), "UUUU", "UUUU"},
    // A line converted at 32 bits, with its spare pixel: 2^31 - 4, then above.
    {"converted line just below 2^31", Int(1), Int(536870910), "MURU", "MURU"},
    {"converted line above 2^31", Int(1), Int(536870911), "UUUU", "UUUU"},
    {"converted line further above", Int(1), Int(536870912), "UUUU", "UUUU"},
    // A host row at 32 bits of an image column stored as a line: 2^31 - 4,
    // 2^31, above; stored by rows the same count is a height.
    {"host row just below 2^31", Int(536870910), Int(1), "RUMU", "RURU"},
    {"host row 2^31", Int(536870911), Int(1), "RUUU", "RUUU"},
    {"host row above 2^31", Int(536870912), Int(1), "UUUU", "UUUU"},
    // A four-separation stored line: 2^31 - 8 (beyond the end), then 2^31.
    {"stored line 2^31", Int(1), Int(536870912), "UUUU", "UUUU"},
    // The end of the image data: just below, at and above 2^31.
    {"data end just below 2^31, many lines", Int(1048574), Int(2048), "RUUU", "RUUU"},
    {"data end 2^31, many lines", Int(1048575), Int(2048), "UUUU", "UUUU"},
    {"data end above 2^31, many lines", Int(1048576), Int(2048), "UUUU", "UUUU"},
    {"data end just below 2^31, long lines", Int(768), Int(2796198), "RURU", "RURU"},
    {"data end 2^31, long lines", Int(768), Int(2796200), "UUUU", "UUUU"},
    {"data end above 2^31, long lines", Int(768), Int(2796202), "UUUU", "UUUU"},
    {"four separations, data end just below 2^31", Int(768), Int(699048), "RRRR", "RRRR"},
    {"four separations, data end 2^31", Int(768), Int(699050), "RURU", "RURU"},
    {"four separations, data end above 2^31", Int(768), Int(699052), "RURU", "RURU"},
    // The host image, rows raised to 4 bytes: 2^31 - 4, 2^31, above.
    {"host image just below 2^31", Int(536870911), Int(2), "RUUU", "RUUU"},
    {"host image 2^31", Int(536870912), Int(2), "UUUU", "UUUU"},
    {"host image just below 2^31, by columns", Int(5), Int(268435455), "MURU", "MURU"},
    {"host image 2^31, by columns", Int(5), Int(268435456), "MUUU", "MUUU"},
    {"host image above 2^31, by columns", Int(5), Int(268435457), "MUUU", "MUUU"},
};

class HeaderLimitsTest : public testing::TestWithParam<LIMITCASE> {};

TEST_P(HeaderLimitsTest, EndsInItsCodeOrInCorrectRows) {
  const LIMITCASE& c = GetParam();
  for (int nLayout = 0; nLayout < 4; ++nLayout) {
    const bool bColumns = nLayout >= 2;
    const bool bFour = (nLayout & 1) != 0;
    for (bool bReversed : {false, true}) {
      const LIMITFILE f = DescribeFile(c.lines, c.pixels, bColumns, bReversed, bFour);
      for (int nDepth : {8, 24, 32}) {
        for (bool bCorner : {false, true}) {
          const char chExpected = (bCorner ? c.pszCorner : c.pszWhole)[nLayout];
          SCOPED_TRACE(std::string(bColumns ? "by columns" : "by rows") +
                       (bFour ? ", four" : ", grey") + (bReversed ? ", reversed" : "") +
                       ", depth " + std::to_string(nDepth) + (bCorner ? ", corner" : ", whole") +
                       ": " + chExpected);
          RECT rc{0, 0, 0, 0};
          if (bCorner) {
            rc = RECT{static_cast<int32_t>(std::max<int64_t>(f.nWidth - 2, 0)),
                      static_cast<int32_t>(std::max<int64_t>(f.nHeight - 2, 0)),
                      static_cast<int32_t>(f.nWidth - 1), static_cast<int32_t>(f.nHeight - 1)};
          }
          const OUTCOME o = RunImport(f, nDepth, rc);
          EXPECT_EQ(o.nHeld, 0);
          if (chExpected == 'U') {
            EXPECT_EQ(o.nOpen, 0);
            EXPECT_EQ(o.nOpenError, FLTERR_UNSUPPORTED);
            EXPECT_EQ(o.nImport, 0);
            EXPECT_EQ(o.nImportError, FLTERR_UNSUPPORTED);
            EXPECT_TRUE(o.rows.empty());
            continue;
          }
          ASSERT_EQ(o.nOpen, 1);
          EXPECT_EQ(o.nOpenError, 0);
          EXPECT_EQ(o.nWidth, f.nWidth);
          EXPECT_EQ(o.nHeight, f.nHeight);
          EXPECT_EQ(o.nBitsPerPixel, bFour ? 32 : 8);
          if (chExpected == 'M') {
            EXPECT_EQ(o.nImport, 0);
            EXPECT_EQ(o.nImportError, FLTERR_NOMEMORY);
            EXPECT_TRUE(o.rows.empty());
            continue;
          }
          const int64_t nLeft = rc.left, nTop = rc.top;
          const int64_t nWidth = bCorner ? f.nWidth - nLeft : f.nWidth;
          const int64_t nRows = bCorner ? f.nHeight - nTop : f.nHeight;
          if (nRows <= kRowsTaken) {
            EXPECT_EQ(o.nImport, 1);
            EXPECT_EQ(o.nImportError, 0);
            EXPECT_EQ(static_cast<int64_t>(o.rows.size()), nRows);
          } else {
            // The refused row is delivered, then the host's abort stands.
            EXPECT_EQ(o.nImport, 0);
            EXPECT_EQ(o.nImportError, FLTERR_ABORTED);
            EXPECT_EQ(o.rows.size(), size_t{kRowsTaken + 1});
          }
          ExpectRows(f, nDepth, o.rows, nLeft, nTop, nWidth, nRows);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderLimitsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LIMITCASE>& info) {
                           return TestNameOf(info.param.pszName);
                         });

// The physical size fields at their limits give the resolution they imply,
// or 72 pixels per inch when it cannot be one: 5 pixels a line, 3 lines.
TEST(PhysicalSizeLimits, GiveTheirResolutionOrTheDefault) {
  constexpr int32_t kDefault = CT_DEFAULT_RESOLUTION;
  const struct {
    const char* pszName;
    uint8_t byUnits;
    const char* pszHeight;  // 3 lines
    const char* pszWidth;   // 5 pixels
    int32_t nYResolution, nXResolution;
  } cases[] = {
      {"zero", CTUNITS_MM, "+.00000000E+01", "+0000000000E+0", kDefault, kDefault},
      {"tiny", CTUNITS_MM, "+.10000000E-99", "+.99999999E-99", kDefault, kDefault},
      {"denormal", CTUNITS_MM, "+1E-0000000320", "+1E-0000000330", kDefault, kDefault},
      {"huge", CTUNITS_MM, "+.99999999E+99", "+.10000000E+99", kDefault, kDefault},
      {"beyond a double", CTUNITS_MM, "+1E99999999999", "+9E+0000000400", kDefault, kDefault},
      {"many exponent digits", CTUNITS_MM, "+1E00000000003", "+5E+0000000003", 3000, 1000},
      {"many mantissa digits", CTUNITS_MM, "+0000000002E-3", "+10000000.0E+0", 1500000000, 1},
      {"resolution below 1", CTUNITS_MM, "+.30000001E+08", "+10000001.0E+0", kDefault, kDefault},
      {"resolution just below 2^31", CTUNITS_MM, "+.13969839E-02", "+.25000000E+01", 2147483589,
       2000000},
      {"resolution just above 2^31", CTUNITS_MM, "+.13969838E-02", "+.25000000E+01", kDefault,
       2000000},
      {"digits without an exponent", CTUNITS_MM, "12345678901234", "+123456789012E", kDefault,
       kDefault},
      {"tiny inches", CTUNITS_INCH, "+.10000000E-03", "+.10000000E+01", 1181102362, 196850},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    FakeHost host;
    CTFILESPEC spec;
    spec.nPixelsPerLine = 5;
    spec.nLines = 3;
    spec.byUnits = c.byUnits;
    spec.heightField = c.pszHeight;
    spec.widthField = c.pszWidth;
    host.input = BuildCtFile(spec);
    ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
    EXPECT_EQ(host.block.nXResolution, c.nXResolution);
    EXPECT_EQ(host.block.nYResolution, c.nYResolution);
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  }
}

}  // namespace
