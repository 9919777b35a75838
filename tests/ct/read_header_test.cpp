// Reading and checking CT headers through the host's pfnRead.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "block/memory.h"
#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"

namespace {

constexpr int32_t kUntouched = -77;

// A FakeHost whose block members show whether the open wrote them; what the
// header read attaches is released through the seam at the end.
class ReadCtHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllocationCounts();
    host.nPosition = 0;
    host.calls.clear();
    host.readFault = {};
    host.block.nError = 0;
    host.block.nWidth = kUntouched;
    host.block.nHeight = kUntouched;
    host.block.nBitsPerPixel = kUntouched;
    host.block.nSourceBitsPerPixel = kUntouched;
    host.block.nXResolution = kUntouched;
    host.block.nYResolution = kUntouched;
    host.block.nPaletteEntries = kUntouched;
  }
  void TearDown() override {
    ReleaseBlock(host.block.pPalette);
    ReleaseBlock(host.block.pFilterData);
    host.block.pPalette = nullptr;
    host.block.pFilterData = nullptr;
    EXPECT_EQ(BlocksHeld(), 0);
    FailAllocationAt(0);
  }
  const CTINFO& Info() const { return *static_cast<const CTINFO*>(host.block.pFilterData); }

  FakeHost host;
};

CTFILESPEC GreySpec() {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 5;
  spec.nLines = 3;
  return spec;
}

struct ACCEPTEDCASE {
  const char* pszName;
  std::function<void(CTFILESPEC*)> change;
  int nWidth, nHeight, nDepth, nPaletteEntries, cbImage, nPadded, cbLine;
};

TEST_F(ReadCtHeaderTest, AcceptedHeadersDescribeTheImage) {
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
    SetUp();
    CTFILESPEC spec = GreySpec();
    c.change(&spec);
    host.input = BuildCtFile(spec);
    host.nPosition = 0;
    host.calls.clear();
    ASSERT_EQ(ReadCtHeader(&host.block), 1);
    EXPECT_EQ(host.block.nError, 0);
    EXPECT_EQ(host.ReadSizes(), std::vector<int64_t>{2048});
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::SEEK), 0);
    EXPECT_EQ(host.block.nWidth, c.nWidth);
    EXPECT_EQ(host.block.nHeight, c.nHeight);
    EXPECT_EQ(host.block.nBitsPerPixel, c.nDepth);
    EXPECT_EQ(host.block.nSourceBitsPerPixel, c.nDepth);
    EXPECT_EQ(host.block.nPaletteEntries, c.nPaletteEntries);
    EXPECT_EQ(host.block.nXResolution, CT_DEFAULT_RESOLUTION);  // no sizes in the header
    EXPECT_EQ(host.block.nYResolution, CT_DEFAULT_RESOLUTION);
    const CTINFO& info = Info();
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
      ASSERT_NE(host.block.pPalette, nullptr);
      for (int i = 0; i < 256; ++i) {
        for (int b = 0; b < 3; ++b) ASSERT_EQ(host.block.pPalette[3 * i + b], i);
      }
    } else {
      EXPECT_EQ(host.block.pPalette, nullptr);
    }
    TearDown();
  }
}

struct REFUSEDCASE {
  const char* pszName;
  std::function<void(std::vector<uint8_t>*)> change;  // on the header bytes
  int nError;
  bool bDescribed;  // the block members were set before the check that failed
};

void PutInteger(std::vector<uint8_t>* pHeader, int nOffset, const std::string& text) {
  std::memcpy(pHeader->data() + nOffset, text.data(), 12);
}

TEST_F(ReadCtHeaderTest, RefusedHeadersLeaveTheirCodeAndAFailedRecord) {
  const REFUSEDCASE cases[] = {
      {"lower-case mark",
       [](auto* h) {
         (*h)[80] = 'c';
         (*h)[81] = 't';
       },
       FLTERR_BADFORMAT, false},
      {"no mark", [](auto* h) { (*h)[81] = 0; }, FLTERR_BADFORMAT, false},
      {"units 2", [](auto* h) { (*h)[1024] = 2; }, FLTERR_BADFORMAT, false},
      {"mask 16",
       [](auto* h) {
         (*h)[1025] = 5;
         (*h)[1027] = 16;
       },
       FLTERR_BADFORMAT, false},
      {"scan 8", [](auto* h) { (*h)[1080] = 8; }, FLTERR_BADFORMAT, false},
      {"5 separations",
       [](auto* h) {
         (*h)[1025] = 5;
         (*h)[1027] = 15;
       },
       FLTERR_UNSUPPORTED, false},
      {"3 separations, 2 bits",
       [](auto* h) {
         (*h)[1025] = 3;
         (*h)[1027] = 5;
       },
       FLTERR_UNSUPPORTED, false},
      {"zero pixels per line", [](auto* h) { PutInteger(h, 1068, "+00000000000"); },
       FLTERR_UNSUPPORTED, true},
      {"zero lines", [](auto* h) { PutInteger(h, 1056, "+00000000000"); }, FLTERR_UNSUPPORTED,
       true},
      {"no digits", [](auto* h) { PutInteger(h, 1068, "abcdefghijkl"); }, FLTERR_UNSUPPORTED, true},
      {"negative pixels per line", [](auto* h) { PutInteger(h, 1068, "-00000000005"); },
       FLTERR_UNSUPPORTED, true},
      {"negative lines", [](auto* h) { PutInteger(h, 1056, "-00000000003"); }, FLTERR_UNSUPPORTED,
       true},
  };
  for (const REFUSEDCASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    SetUp();
    host.input = BuildCtHeader(GreySpec());
    c.change(&host.input);
    host.nPosition = 0;
    host.block.nError = 0;
    EXPECT_EQ(ReadCtHeader(&host.block), 0);
    EXPECT_EQ(host.block.nError, c.nError);
    ASSERT_NE(host.block.pFilterData, nullptr);
    CTINFO expected{};
    expected.nFailedError = c.nError;
    expected.nPixelsPerLine = Info().nPixelsPerLine;  // read before the sizes are judged
    expected.nLines = Info().nLines;
    EXPECT_EQ(std::memcmp(&Info(), &expected, sizeof expected), 0);
    if (c.bDescribed) {
      EXPECT_EQ(host.block.nBitsPerPixel, 8);
      EXPECT_EQ(host.block.nWidth, Info().nPixelsPerLine);
      EXPECT_EQ(host.block.nHeight, Info().nLines);
      EXPECT_EQ(host.block.nXResolution, CT_DEFAULT_RESOLUTION);
      EXPECT_NE(host.block.pPalette, nullptr);
    } else {
      EXPECT_EQ(Info().nPixelsPerLine, 0);
      EXPECT_EQ(host.block.nWidth, kUntouched);
      EXPECT_EQ(host.block.nHeight, kUntouched);
      EXPECT_EQ(host.block.nBitsPerPixel, kUntouched);
      EXPECT_EQ(host.block.nXResolution, kUntouched);
      EXPECT_EQ(host.block.nPaletteEntries, kUntouched);
      EXPECT_EQ(host.block.pPalette, nullptr);
    }
    TearDown();
  }
}

// Counts the text cannot hold in 32 bits fail like a zero count, before the
// size is set.
TEST_F(ReadCtHeaderTest, CountsOutOfRangeAreUnsupported) {
  for (int nOffset : {1056, 1068}) {
    SetUp();
    host.input = BuildCtHeader(GreySpec());
    PutInteger(&host.input, nOffset, "+99999999999");
    EXPECT_EQ(ReadCtHeader(&host.block), 0);
    EXPECT_EQ(host.block.nError, FLTERR_UNSUPPORTED);
    EXPECT_EQ(Info().nFailedError, FLTERR_UNSUPPORTED);
    EXPECT_EQ(host.block.nWidth, kUntouched);
    TearDown();
  }
}

TEST_F(ReadCtHeaderTest, AHeaderShorterThan2048BytesIsNotACtFile) {
  // Everything the checks look at is present: only the count can tell.
  std::vector<uint8_t> header = BuildCtHeader(GreySpec());
  for (size_t cbInput : {size_t{0}, size_t{1081}, size_t{2047}}) {
    SCOPED_TRACE(cbInput);
    SetUp();
    host.input.assign(header.begin(), header.begin() + static_cast<long>(cbInput));
    EXPECT_EQ(ReadCtHeader(&host.block), 0);
    EXPECT_EQ(host.block.nError, FLTERR_BADFORMAT);
    EXPECT_EQ(Info().nFailedError, FLTERR_BADFORMAT);
    EXPECT_EQ(host.block.nWidth, kUntouched);
    TearDown();
  }
  // The host returns a short count for a file long enough.
  host.input = BuildCtFile(GreySpec());
  host.readFault.nFailAt = 1;
  host.readFault.nShortBy = 1;
  EXPECT_EQ(ReadCtHeader(&host.block), 0);
  EXPECT_EQ(host.block.nError, FLTERR_BADFORMAT);
}

struct SIZECASE {
  const char* pszName;
  int nPixelsPerLine, nLines;
  uint8_t nSeparations, bySeparationMask, byScanDirection;
  int nResult;
};

// Every size import derives from the header must fit in signed 32 bits.
TEST_F(ReadCtHeaderTest, SizesThatDoNotFitIn32BitsAreUnsupported) {
  const SIZECASE cases[] = {
      {"padding overflows", INT32_MAX, 1, 1, 8, 0, 0},
      {"converted line overflows", INT32_MAX - 1, 1, 1, 8, 0, 0},
      {"converted line fits", 536870910, 1, 1, 8, 0, 1},  // (padded + 1) * 4 = 2^31 - 4
      {"stored line overflows", 600000000, 1, 4, 15, 0, 0},
      {"image data end overflows", 1000, 2147483, 1, 8, 0, 0},
      {"image data end fits", 1000, 2145000, 1, 8, 0, 1},
      {"host row overflows", 1, 600000000, 1, 8, CTSCAN_TRANSPOSED, 0},
      {"host image overflows at depth 32", 50000, 20000, 1, CTSEP_C, 0, 0},
      {"same image at depth 8", 50000, 20000, 1, CTSEP_K, 0, 1},
  };
  for (const SIZECASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    SetUp();
    CTFILESPEC spec;
    spec.nPixelsPerLine = c.nPixelsPerLine;
    spec.nLines = c.nLines;
    spec.nSeparations = c.nSeparations;
    spec.bySeparationMask = c.bySeparationMask;
    spec.byScanDirection = c.byScanDirection;
    host.input = BuildCtHeader(spec);
    host.block.nError = 0;
    EXPECT_EQ(ReadCtHeader(&host.block), c.nResult);
    EXPECT_EQ(host.block.nError, c.nResult == 1 ? 0 : FLTERR_UNSUPPORTED);
    EXPECT_EQ(Info().nFailedError, host.block.nError);
    if (c.nResult == 0) {
      EXPECT_EQ(Info().cbLine, 0);
      EXPECT_EQ(Info().cbImage, 0);
    }
    TearDown();
  }
}

TEST_F(ReadCtHeaderTest, NoMemoryForTheRecordAttachesNothingAndReadsNothing) {
  host.input = BuildCtFile(GreySpec());
  FailAllocationAt(1);
  EXPECT_EQ(ReadCtHeader(&host.block), 0);
  EXPECT_EQ(host.block.nError, FLTERR_NOMEMORY);
  EXPECT_EQ(host.block.pFilterData, nullptr);
  EXPECT_EQ(host.CallCount(CALLBACK_KIND::READ), 0);
}

TEST_F(ReadCtHeaderTest, NoMemoryForTheGreyPaletteFailsTheRecord) {
  host.input = BuildCtFile(GreySpec());
  FailAllocationAt(2);
  EXPECT_EQ(ReadCtHeader(&host.block), 0);
  EXPECT_EQ(host.block.nError, FLTERR_NOMEMORY);
  EXPECT_EQ(host.block.pPalette, nullptr);
  ASSERT_NE(host.block.pFilterData, nullptr);
  EXPECT_EQ(Info().nFailedError, FLTERR_NOMEMORY);
}

TEST_F(ReadCtHeaderTest, APaletteAlreadyPresentIsKept) {
  uint8_t* pPalette = static_cast<uint8_t*>(AllocZeroed(768));
  pPalette[3] = 200;
  host.block.pPalette = pPalette;
  host.input = BuildCtFile(GreySpec());
  EXPECT_EQ(ReadCtHeader(&host.block), 1);
  EXPECT_EQ(host.block.pPalette, pPalette);
  EXPECT_EQ(pPalette[3], 200);
  EXPECT_EQ(BlocksHeld(), 2);  // the record and the host's palette, nothing more
}

TEST_F(ReadCtHeaderTest, ResolutionComesFromThePhysicalSizes) {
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
    SetUp();
    CTFILESPEC spec = GreySpec();
    spec.byScanDirection = c.byScanDirection;
    spec.byUnits = c.byUnits;
    spec.heightField = c.heightField;
    spec.widthField = c.widthField;
    host.input = BuildCtHeader(spec);
    ASSERT_EQ(ReadCtHeader(&host.block), 1);
    EXPECT_EQ(host.block.nXResolution, c.nXResolution);
    EXPECT_EQ(host.block.nYResolution, c.nYResolution);
    TearDown();
  }
}

// Every header byte changed in turn, and every cut of the header: only the
// known codes, and a record marked exactly when the read failed.
TEST_F(ReadCtHeaderTest, CorruptedHeadersGiveOnlyKnownCodes) {
  CTFILESPEC spec = GreySpec();
  spec.heightField = "+.30000000E+01";
  spec.widthField = "+.25000000E+01";
  const std::vector<uint8_t> header = BuildCtHeader(spec);
  auto judge = [this](const std::vector<uint8_t>& input) {
    SetUp();
    host.input = input;
    int nResult = ReadCtHeader(&host.block);
    if (nResult == 1) {
      EXPECT_EQ(host.block.nError, 0);
      EXPECT_EQ(Info().nFailedError, 0);
      EXPECT_GT(Info().cbLine, 0);
    } else {
      EXPECT_TRUE(host.block.nError == FLTERR_BADFORMAT || host.block.nError == FLTERR_UNSUPPORTED)
          << host.block.nError;
      EXPECT_EQ(Info().nFailedError, host.block.nError);
    }
    TearDown();
  };
  for (size_t nOffset = 0; nOffset < header.size(); ++nOffset) {
    for (uint8_t byValue : {uint8_t{0}, uint8_t{'-'}, uint8_t{'9'}, uint8_t{0xFF}}) {
      SCOPED_TRACE(std::to_string(nOffset) + " = " + std::to_string(byValue));
      std::vector<uint8_t> input = header;
      input[nOffset] = byValue;
      judge(input);
    }
  }
  for (size_t cbInput = 0; cbInput < header.size(); ++cbInput) {
    SCOPED_TRACE(cbInput);
    judge(std::vector<uint8_t>(header.begin(), header.begin() + static_cast<long>(cbInput)));
  }
}

}  // namespace
