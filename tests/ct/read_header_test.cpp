// Reading and checking CT headers through the host's pfnRead.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "block/memory.h"
#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"
#include "tests/support/refused_headers.h"
#include "tests/support/test_names.h"

namespace {

// A value that no test here expects the reader to store, so a block member still holding it was
// not written.
constexpr int32_t kUntouched = -77;

// One header read on a fresh host whose block members show whether the read
// wrote them; what the read attached is released through the seam at the end,
// and nothing else may stay held.
class HEADERREAD {
 public:
  // Counting starts afresh here, so a test that makes an allocation fail, or adds a block of its
  // own, must do so after constructing this object.
  HEADERREAD() {
    ResetAllocationCounts();
    host.block.nWidth = kUntouched;
    host.block.nHeight = kUntouched;
    host.block.nBitsPerPixel = kUntouched;
    host.block.nSourceBitsPerPixel = kUntouched;
    host.block.nXResolution = kUntouched;
    host.block.nYResolution = kUntouched;
    host.block.nPaletteEntries = kUntouched;
  }
  // The destructor releases what the block points to, so a copy would release the same palette and
  // record twice.
  HEADERREAD(const HEADERREAD&) = delete;
  HEADERREAD& operator=(const HEADERREAD&) = delete;
  // Either pointer may be null here, as after a failed allocation. Both are cleared once released,
  // so the host member, destroyed after this body, holds no dangling pointers. A block the read
  // allocated but did not attach shows up in the count.
  ~HEADERREAD() {
    ReleaseBlock(host.block.pPalette);
    ReleaseBlock(host.block.pFilterData);
    host.block.pPalette = nullptr;
    host.block.pFilterData = nullptr;
    EXPECT_EQ(BlocksHeld(), 0);
    // The tests number allocations from 1, so 0 selects none and a failure set by one test does
    // not reach the next.
    FailAllocationAt(0);
  }

  // Gives ReadCtHeader's own result, 1 for accepted and 0 for refused. Faults and block members
  // must be set on host before this call.
  int Read(std::vector<uint8_t> input) {
    host.input = std::move(input);
    return ReadCtHeader(&host.block);
  }
  // Needs an attached record: when the record's own allocation failed, pFilterData is null and
  // this must not be called.
  const CTINFO& Info() const { return *static_cast<const CTINFO*>(host.block.pFilterData); }

  FakeHost host;
};

// The odd width makes padding visible: 5 pixels are stored as 6. The separation count and mask
// stay at the builder's defaults, which the table below expects to open as 8-bit grey.
CTFILESPEC GreySpec() {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 5;
  spec.nLines = 3;
  return spec;
}

// Width and height are as the host sees them, swapped for a transposed file, while nPadded and
// cbLine follow the line as stored.
struct ACCEPTEDCASE {
  const char* pszName;
  std::function<void(CTFILESPEC*)> change;
  int nWidth, nHeight, nDepth, nPaletteEntries, cbImage, nPadded, cbLine;
};

// The length test comes first because the table also holds headers cut short, where the scan byte
// may not exist.
bool IsTransposed(const std::vector<uint8_t>& header) {
  return header.size() > CT_OFFSET_SCAN && (header[CT_OFFSET_SCAN] & CTSCAN_TRANSPOSED) != 0;
}

TEST(ReadCtHeader, AcceptedHeadersDescribeTheImage) {
  // Host rows are rounded up to 4 bytes: grey 5 x 3 takes 8 * 3 = 24, transposed to 3 x 5 it takes
  // 4 * 5 = 20, and at depth 32 it is 5 * 4 * 3 = 60. A stored line is the padded width times the
  // separations, so cyan and black take 6 * 2 = 12.
  const ACCEPTEDCASE cases[] = {
      {"grey 5 x 3", [](CTFILESPEC*) {}, 5, 3, 8, 256, 24, 6, 6},
      {"grey transposed", [](CTFILESPEC* p) { p->byScanDirection = CTSCAN_TRANSPOSED; }, 3, 5, 8,
       256, 20, 6, 6},
      {"cmyk",
       [](CTFILESPEC* p) {
         p->nSeparations = 4;
         p->bySeparationMask = 15;
       },
       5, 3, 32, 0, 60, 6, 24},
      {"cyan alone", [](CTFILESPEC* p) { p->bySeparationMask = CTSEP_C; }, 5, 3, 32, 0, 60, 6, 6},
      {"cmy",
       [](CTFILESPEC* p) {
         p->nSeparations = 3;
         p->bySeparationMask = 7;
       },
       5, 3, 32, 0, 60, 6, 18},
      {"cyan and black",
       [](CTFILESPEC* p) {
         p->nSeparations = 2;
         p->bySeparationMask = 9;
       },
       5, 3, 32, 0, 60, 6, 12},
      {"no separations",
       [](CTFILESPEC* p) {
         // With no separations the stored line is 0 bytes long, yet the header opens and the host
         // image keeps its full 60 bytes.
         p->nSeparations = 0;
         p->bySeparationMask = 0;
       },
       5, 3, 32, 0, 60, 6, 0},
      {"inches", [](CTFILESPEC* p) { p->byUnits = CTUNITS_INCH; }, 5, 3, 8, 256, 24, 6, 6},
      {"every scan bit", [](CTFILESPEC* p) { p->byScanDirection = 7; }, 3, 5, 8, 256, 20, 6, 6},
      {"even width", [](CTFILESPEC* p) { p->nPixelsPerLine = 6; }, 6, 3, 8, 256, 24, 6, 6},
  };
  for (const ACCEPTEDCASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    HEADERREAD read;
    CTFILESPEC spec = GreySpec();
    c.change(&spec);
    // A reference, so the checks below see what the read writes afterwards.
    const FLTCLIPDATA& block = read.host.block;
    ASSERT_EQ(read.Read(BuildCtFile(spec)), 1);
    EXPECT_EQ(block.nError, 0);
    // The input is a whole file, but only the header may be consumed: one read of 2048 bytes and
    // no seek.
    EXPECT_EQ(read.host.ReadSizes(), std::vector<int64_t>{2048});
    EXPECT_EQ(read.host.CallCount(CALLBACK_KIND::SEEK), 0);
    EXPECT_EQ(block.nWidth, c.nWidth);
    EXPECT_EQ(block.nHeight, c.nHeight);
    EXPECT_EQ(block.nBitsPerPixel, c.nDepth);
    EXPECT_EQ(block.nSourceBitsPerPixel, c.nDepth);
    EXPECT_EQ(block.nPaletteEntries, c.nPaletteEntries);
    EXPECT_EQ(block.nXResolution, CT_DEFAULT_RESOLUTION);  // no sizes in the header
    EXPECT_EQ(block.nYResolution, CT_DEFAULT_RESOLUTION);
    const CTINFO& info = read.Info();
    EXPECT_EQ(info.nSeparations, spec.nSeparations);
    EXPECT_EQ(info.bySeparationMask, spec.bySeparationMask);
    EXPECT_EQ(info.byScanDirection, spec.byScanDirection);
    EXPECT_EQ(info.nPixelsPerLine, spec.nPixelsPerLine);
    EXPECT_EQ(info.nLines, spec.nLines);
    EXPECT_EQ(info.cbImage, c.cbImage);
    EXPECT_EQ(info.nPadded, c.nPadded);
    EXPECT_EQ(info.cbLine, c.cbLine);
    EXPECT_EQ(info.nFailedError, 0);
    if (c.nDepth == 8) {
      ASSERT_NE(block.pPalette, nullptr);
      // The palette is a grey ramp of three equal bytes per entry: entry 200 fills bytes 600 to
      // 602 with 200.
      for (int i = 0; i < 256; ++i) {
        for (int b = 0; b < 3; ++b) ASSERT_EQ(block.pPalette[3 * i + b], i);
      }
    } else {
      EXPECT_EQ(block.pPalette, nullptr);
    }
  }
}

// Sizes right at the limits of signed 32 bits still open (the refused ones
// beside them are in the table of refused headers).
TEST(ReadCtHeader, SizesAtTheir32BitLimitsOpen) {
  // The second case ends at 2048 + 1000 * 2145000 = 2145002048, below 2^31 - 1. The third needs
  // 50000 * 20000 = 10^9 bytes at depth 8, but would need 4 * 10^9 at depth 32.
  const struct {
    const char* pszName;
    int nPixelsPerLine, nLines;
    uint8_t bySeparationMask;
  } cases[] = {
      {"converted line fits", 536870910, 1, CTSEP_K},  // (padded + 1) * 4 = 2^31 - 4
      {"image data end fits", 1000, 2145000, CTSEP_K},
      {"host image at depth 8", 50000, 20000, CTSEP_K},  // refused with cyan alone, at 32
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    HEADERREAD read;
    CTFILESPEC spec;
    spec.nPixelsPerLine = c.nPixelsPerLine;
    spec.nLines = c.nLines;
    spec.bySeparationMask = c.bySeparationMask;
    // The header alone is enough, since opening does not look at the pixel data; building these
    // files whole would take up to 2 GB.
    EXPECT_EQ(read.Read(BuildCtHeader(spec)), 1);
    EXPECT_EQ(read.host.block.nError, 0);
    EXPECT_EQ(read.Info().nFailedError, 0);
  }
}

// Each refused header leaves its code and a record marked with it, holding
// nothing but the counts read before the judgement; the block is described as
// far as the read got.
class RefusedHeaderTest : public testing::TestWithParam<REFUSEDHEADER> {};

TEST_P(RefusedHeaderTest, LeavesItsCodeAndAFailedRecord) {
  const REFUSEDHEADER& c = GetParam();
  HEADERREAD read;
  const std::vector<uint8_t> header = c.header();
  const FLTCLIPDATA& block = read.host.block;
  EXPECT_EQ(read.Read(header), 0);
  EXPECT_EQ(block.nError, c.nError);
  ASSERT_NE(block.pFilterData, nullptr);
  // The comparison covers the whole record, so any other member filled in before a refusal fails
  // here. The two counts are copied from the record itself and so match whatever they hold; the
  // stage checks below are what test them.
  CTINFO expected{};
  expected.nFailedError = c.nError;
  expected.nPixelsPerLine = read.Info().nPixelsPerLine;  // read before the sizes are judged
  expected.nLines = read.Info().nLines;
  EXPECT_EQ(std::memcmp(&read.Info(), &expected, sizeof expected), 0);
  // How much of the block is filled tells the stage reached. A refusal at SIZES comes after
  // dimensions, resolution and palette are set, one at CHECKS before any of them, and one at
  // neither leaves only the depth settled.
  if (c.refusedAt == REFUSEDAT::SIZES) {
    const bool bTransposed = IsTransposed(header);
    EXPECT_EQ(block.nWidth, bTransposed ? read.Info().nLines : read.Info().nPixelsPerLine);
    EXPECT_EQ(block.nHeight, bTransposed ? read.Info().nPixelsPerLine : read.Info().nLines);
    EXPECT_NE(block.nXResolution, kUntouched);
    EXPECT_EQ(block.pPalette != nullptr, block.nBitsPerPixel == 8);
  } else {
    EXPECT_EQ(block.nWidth, kUntouched);
    EXPECT_EQ(block.nHeight, kUntouched);
    EXPECT_EQ(block.nXResolution, kUntouched);
    EXPECT_EQ(block.pPalette, nullptr);
  }
  if (c.refusedAt == REFUSEDAT::CHECKS) {
    EXPECT_EQ(read.Info().nPixelsPerLine, 0);
    EXPECT_EQ(block.nBitsPerPixel, kUntouched);
    EXPECT_EQ(block.nPaletteEntries, kUntouched);
  } else {
    EXPECT_TRUE(block.nBitsPerPixel == 8 || block.nBitsPerPixel == 32) << block.nBitsPerPixel;
  }
}

// The judgement hosts read the refusal from names the rule, with the code the open gave.
TEST_P(RefusedHeaderTest, IsJudgedByTheRuleItBreaks) {
  const REFUSEDHEADER& c = GetParam();
  std::vector<uint8_t> header = c.header();
  // JudgeCtHeader is given no length, so a shorter buffer would be read past its end.
  if (header.size() < CT_HEADER_SIZE) return;  // a short header is the host's to report
  CTINFO info{};
  CTHEADERFAULT fault;
  EXPECT_EQ(JudgeCtHeader(header.data(), &info, &fault), c.nError);
  EXPECT_EQ(fault.nRule, c.nRule);
  EXPECT_EQ(fault.nError, c.nError);
  // The faulty field must lie wholly inside the header, so that a host can point at its bytes.
  ASSERT_GE(fault.nOffset, 0);
  EXPECT_LE(fault.nOffset + fault.cbField, CT_HEADER_SIZE);
}

// Both tests above run for each row of the table. The names go through TestNameOf because gtest
// accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Table, RefusedHeaderTest, testing::ValuesIn(RefusedHeaders()),
                         [](const testing::TestParamInfo<REFUSEDHEADER>& info) {
                           return TestNameOf(info.param.pszName);
                         });

// The host returns a short count for a file long enough: not a CT file.
TEST(ReadCtHeader, AShortReadOfTheHeaderIsNotACtFile) {
  HEADERREAD read;
  // The first read gives one byte less than asked, 2047 of 2048, although the input is complete.
  read.host.readFault.nFailAt = 1;
  read.host.readFault.nShortBy = 1;
  EXPECT_EQ(read.Read(BuildCtFile(GreySpec())), 0);
  EXPECT_EQ(read.host.block.nError, FLTERR_BADFORMAT);
  EXPECT_EQ(read.Info().nFailedError, FLTERR_BADFORMAT);
}

TEST(ReadCtHeader, NoMemoryForTheRecordAttachesNothingAndReadsNothing) {
  HEADERREAD read;
  // The record is the first allocation and precedes the read, so without it there is nowhere to
  // mark the failure and the block's nError alone carries it.
  FailAllocationAt(1);
  EXPECT_EQ(read.Read(BuildCtFile(GreySpec())), 0);
  EXPECT_EQ(read.host.block.nError, FLTERR_NOMEMORY);
  EXPECT_EQ(read.host.block.pFilterData, nullptr);
  EXPECT_EQ(read.host.CallCount(CALLBACK_KIND::READ), 0);
}

TEST(ReadCtHeader, NoMemoryForTheGreyPaletteFailsTheRecord) {
  HEADERREAD read;
  // The palette is the second allocation, made when the record is already attached, so the record
  // stays and carries the error.
  FailAllocationAt(2);
  EXPECT_EQ(read.Read(BuildCtFile(GreySpec())), 0);
  EXPECT_EQ(read.host.block.nError, FLTERR_NOMEMORY);
  EXPECT_EQ(read.host.block.pPalette, nullptr);
  ASSERT_NE(read.host.block.pFilterData, nullptr);
  EXPECT_EQ(read.Info().nFailedError, FLTERR_NOMEMORY);
}

TEST(ReadCtHeader, APaletteAlreadyPresentIsKept) {
  HEADERREAD read;
  // Allocated through the same seam as the filter's blocks, because the destructor releases it and
  // the count includes it. Its size is 256 entries of 3 bytes.
  uint8_t* pPalette = static_cast<uint8_t*>(AllocZeroed(768));
  // The first byte of entry 1, which a grey ramp would set to 1, so a rewritten palette would
  // show.
  pPalette[3] = 200;
  read.host.block.pPalette = pPalette;
  EXPECT_EQ(read.Read(BuildCtFile(GreySpec())), 1);
  EXPECT_EQ(read.host.block.pPalette, pPalette);
  EXPECT_EQ(pPalette[3], 200);
  EXPECT_EQ(BlocksHeld(), 2);  // the record and the host's palette, nothing more
}

TEST(ReadCtHeader, ResolutionComesFromThePhysicalSizes) {
  // Resolutions are in thousandths of a pixel per metre. Five pixels over 2.5 mm are 2000 per
  // metre, stored as 2000000; five over 0.05 inch are 100 per inch, or 3937.008 per metre.
  // Transposing swaps the axes, and an unusable size sends only its own axis to the default.
  const struct {
    const char* pszName;
    uint8_t byScanDirection, byUnits;
    std::string heightField, widthField;
    int32_t nXResolution, nYResolution;
  } cases[] = {
      // 5 pixels per line, 3 lines.
      {"millimetres", 0, CTUNITS_MM, "+.30000000E+01", "+.25000000E+01", 2000000, 1000000},
      {"inches", 0, CTUNITS_INCH, "+.10000000E+01", "+.50000000E-01", 3937008, 118110},
      {"transposed", CTSCAN_TRANSPOSED, CTUNITS_MM, "+.30000000E+01", "+.25000000E+01", 1000000,
       2000000},
      {"height unusable", 0, CTUNITS_MM, "+.00000000E+01", "+.25000000E+01", 2000000,
       CT_DEFAULT_RESOLUTION},
      {"width unusable", 0, CTUNITS_MM, "+.30000000E+01", "+.2500000xE+01", CT_DEFAULT_RESOLUTION,
       1000000},
      {"transposed, width negative", CTSCAN_TRANSPOSED, CTUNITS_MM, "+.30000000E+01",
       "-.25000000E+01", 1000000, CT_DEFAULT_RESOLUTION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    HEADERREAD read;
    CTFILESPEC spec = GreySpec();
    spec.byScanDirection = c.byScanDirection;
    spec.byUnits = c.byUnits;
    spec.heightField = c.heightField;
    spec.widthField = c.widthField;
    ASSERT_EQ(read.Read(BuildCtHeader(spec)), 1);
    EXPECT_EQ(read.host.block.nXResolution, c.nXResolution);
    EXPECT_EQ(read.host.block.nYResolution, c.nYResolution);
  }
}

// Every header byte changed in turn, and every cut of the header: only the
// known codes, and a record marked exactly when the read failed.
TEST(ReadCtHeader, CorruptedHeadersGiveOnlyKnownCodes) {
  CTFILESPEC spec = GreySpec();
  // Physical sizes are filled in so that the changed bytes also reach the parsing of those fields.
  spec.heightField = "+.30000000E+01";
  spec.widthField = "+.25000000E+01";
  const std::vector<uint8_t> header = BuildCtHeader(spec);
  // Each input gets a fresh HEADERREAD, whose destructor also checks that neither outcome leaves a
  // block held.
  auto judge = [](const std::vector<uint8_t>& input) {
    HEADERREAD read;
    const FLTCLIPDATA& block = read.host.block;
    if (read.Read(input) == 1) {
      EXPECT_EQ(block.nError, 0);
      EXPECT_EQ(read.Info().nFailedError, 0);
      // An accepted line of 0 bytes needs both the separation count and the mask cleared, as in
      // the table above, and here only one byte changes at a time.
      EXPECT_GT(read.Info().cbLine, 0);
    } else {
      EXPECT_TRUE(block.nError == FLTERR_BADFORMAT || block.nError == FLTERR_UNSUPPORTED)
          << block.nError;
      EXPECT_EQ(read.Info().nFailedError, block.nError);
    }
  };
  for (size_t nOffset = 0; nOffset < header.size(); ++nOffset) {
    // A minus sign and a 9 are valid characters in the number fields, so they alter a value
    // instead of merely spoiling its text. Where the header already holds the value, the input is
    // unchanged and simply opens.
    for (uint8_t byValue : {uint8_t{0}, uint8_t{'-'}, uint8_t{'9'}, uint8_t{0xFF}}) {
      SCOPED_TRACE(std::to_string(nOffset) + " = " + std::to_string(byValue));
      std::vector<uint8_t> input = header;
      input[nOffset] = byValue;
      judge(input);
    }
  }
  // Starts from an empty input and stops one byte short of the full header.
  for (size_t cbInput = 0; cbInput < header.size(); ++cbInput) {
    SCOPED_TRACE(cbInput);
    judge(std::vector<uint8_t>(header.begin(), header.begin() + static_cast<long>(cbInput)));
  }
}

}  // namespace
