// Bad inputs, each with the error code it must give: headers the checks
// refuse, files shorter than their header says, and host requests the
// filter must turn down. Every input the fuzzers ever failed on joins this
// table (built here, or as a file under data/ with its row below), and every
// row runs through FilterEntry as a host drives it.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"

namespace {

// What the host asks for after the open.
struct REQUEST {
  int nDepth = 0;  // 0: the depth the open reports
  RECT rcRegion{0, 0, 0, 0};
  uint32_t dwFlags = 0;
  bool bSkipOpen = false;      // import straight away; the import opens
  int nWidthChange = 0;        // the host changes nWidth after the open
};

struct BADINPUT {
  const char* pszName;
  std::function<std::vector<uint8_t>()> file;
  REQUEST request;
  int nOpenError;    // what FLTCMD_OPEN leaves; 0 when it succeeds
  int nImportError;  // what FLTCMD_IMPORT leaves
  int nRows;         // rows delivered before the failure
};

CTFILESPEC GreySpec(int nPixels = 5, int nLines = 3) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixels;
  spec.nLines = nLines;
  return spec;
}

CTFILESPEC ColourSpec(int nPixels, int nLines, uint8_t byScan) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixels;
  spec.nLines = nLines;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  spec.byScanDirection = byScan;
  return spec;
}

// A valid grey file with bytes from nOffset replaced.
std::function<std::vector<uint8_t>()> Patched(int nOffset, std::string bytes) {
  return [nOffset, bytes] {
    std::vector<uint8_t> file = BuildCtFile(GreySpec());
    std::memcpy(file.data() + nOffset, bytes.data(), bytes.size());
    return file;
  };
}

// A file cut to its first cbKeep bytes.
std::function<std::vector<uint8_t>()> Cut(CTFILESPEC spec, size_t cbKeep) {
  return [spec, cbKeep] {
    std::vector<uint8_t> file = BuildCtFile(spec);
    file.resize(cbKeep);
    return file;
  };
}

std::function<std::vector<uint8_t>()> HeaderOnly(CTFILESPEC spec) {
  return [spec] { return BuildCtHeader(spec); };
}

std::function<std::vector<uint8_t>()> Whole(CTFILESPEC spec) {
  return [spec] { return BuildCtFile(spec); };
}

REQUEST Scaled(RECT rcDestination) {
  REQUEST request;
  request.rcRegion = rcDestination;
  request.dwFlags = FLTF_SCALED_PLACE;
  return request;
}

REQUEST Depth(int nDepth) {
  REQUEST request;
  request.nDepth = nDepth;
  return request;
}

REQUEST WidthChanged(int nChange) {
  REQUEST request;
  request.nWidthChange = nChange;
  return request;
}

REQUEST SkipOpen() {
  REQUEST request;
  request.bSkipOpen = true;
  return request;
}

const BADINPUT kBadInputs[] = {
    // Not a CT header, or a coded value out of range.
    {"empty file", [] { return std::vector<uint8_t>(); }, {}, FLTERR_BADFORMAT, FLTERR_UNSUPPORTED, 0},
    {"header one byte short", Cut(GreySpec(), 2047), {}, FLTERR_BADFORMAT, FLTERR_UNSUPPORTED, 0},
    {"lower-case mark", Patched(80, "ct"), {}, FLTERR_BADFORMAT, FLTERR_UNSUPPORTED, 0},
    {"units 2", Patched(1024, "\x02"), {}, FLTERR_BADFORMAT, FLTERR_UNSUPPORTED, 0},
    {"scan direction 8", Patched(1080, "\x08"), {}, FLTERR_BADFORMAT, FLTERR_UNSUPPORTED, 0},
    {"mask 16", Patched(1027, "\x10"), {}, FLTERR_BADFORMAT, FLTERR_UNSUPPORTED, 0},
    {"5 separations, mask 15", Patched(1025, std::string("\x05\x00\x0f", 3)), {},
     FLTERR_UNSUPPORTED, FLTERR_UNSUPPORTED, 0},
    {"3 separations, mask 5", Patched(1025, std::string("\x03\x00\x05", 3)), {},
     FLTERR_UNSUPPORTED, FLTERR_UNSUPPORTED, 0},
    // Sizes of nothing, below nothing or beyond 32 bits.
    {"no pixels per line", Patched(1068, "+00000000000"), {}, FLTERR_UNSUPPORTED,
     FLTERR_UNSUPPORTED, 0},
    {"pixels per line without digits", Patched(1068, "abcdefghijkl"), {}, FLTERR_UNSUPPORTED,
     FLTERR_UNSUPPORTED, 0},
    {"negative line count", Patched(1056, "-00000000003"), {}, FLTERR_UNSUPPORTED,
     FLTERR_UNSUPPORTED, 0},
    {"line count of -2^31", Patched(1056, "-02147483648"), {}, FLTERR_UNSUPPORTED,
     FLTERR_UNSUPPORTED, 0},
    {"pixels per line beyond 32 bits", Patched(1068, "+99999999999"), {}, FLTERR_UNSUPPORTED,
     FLTERR_UNSUPPORTED, 0},
    {"pixels per line of 2^31 - 1", Patched(1068, "+02147483647"), {}, FLTERR_UNSUPPORTED,
     FLTERR_UNSUPPORTED, 0},
    {"grey by columns, line count 2^31 - 1",
     [] {
       CTFILESPEC spec = GreySpec(5, INT32_MAX);
       spec.byScanDirection = 4;  // stored by columns
       return BuildCtHeader(spec);
     },
     {}, FLTERR_UNSUPPORTED, FLTERR_UNSUPPORTED, 0},
    {"image data beyond 32-bit offsets", HeaderOnly(ColourSpec(100000, 100000, 0)), {},
     FLTERR_UNSUPPORTED, FLTERR_UNSUPPORTED, 0},
    {"transposed image data beyond 32-bit offsets", HeaderOnly(ColourSpec(65536, 65536, 4)), {},
     FLTERR_UNSUPPORTED, FLTERR_UNSUPPORTED, 0},
    // Shorter than the header says: never a success.
    {"header alone", HeaderOnly(GreySpec()), {}, 0, FLTERR_READ, 0},
    {"header alone, opened by the import", HeaderOnly(GreySpec()), SkipOpen(), 0, FLTERR_READ, 0},
    {"cut in the third line", Cut(GreySpec(), 2048 + 6 * 2 + 3), {}, 0, FLTERR_READ, 2},
    {"transposed header alone", HeaderOnly(ColourSpec(5, 3, 4)), {}, 0, FLTERR_READ, 0},
    {"transposed, cut before the last column", Cut(ColourSpec(5, 3, 4), 2048 + 24 * 2 + 3), {}, 0,
     FLTERR_READ, 0},
    {"transposed scaled, header alone", HeaderOnly(ColourSpec(5, 3, 7)), Scaled({0, 0, 1, 1}), 0,
     FLTERR_READ, 0},
    {"large colour image, header alone", HeaderOnly(ColourSpec(1000, 1000, 0)), Depth(24), 0,
     FLTERR_READ, 0},
    // Requests the filter turns down.
    {"depth 16", Whole(GreySpec()), Depth(16), 0, FLTERR_UNSUPPORTED, 0},
    {"depth 2^31 - 1", Whole(ColourSpec(3, 3, 4)), Depth(INT32_MAX), 0, FLTERR_UNSUPPORTED, 0},
    {"width changed by the host", Whole(GreySpec()), WidthChanged(1), 0, FLTERR_UNSUPPORTED, 0},
    {"transposed width changed by the host", Whole(ColourSpec(5, 3, 5)), WidthChanged(-1), 0,
     FLTERR_UNSUPPORTED, 0},
    {"scaled to no width", Whole(GreySpec()), Scaled({5, 0, 3, 2}), 0, FLTERR_UNSUPPORTED, 0},
    {"scaled to no height", Whole(ColourSpec(5, 3, 6)), Scaled({0, 2, 3, 0}), 0,
     FLTERR_UNSUPPORTED, 0},
    {"scaled to a width beyond 32 bits", Whole(GreySpec()), Scaled({INT32_MIN, 0, INT32_MAX, 2}),
     0, FLTERR_NOMEMORY, 0},
    {"scaled to a height beyond 32 bits", Whole(ColourSpec(5, 3, 4)),
     Scaled({0, INT32_MIN, 2, INT32_MAX}), 0, FLTERR_UNSUPPORTED, 0},
    {"scaled to a row beyond 32 bits", Whole(ColourSpec(5, 3, 0)),
     Scaled({0, 0, INT32_MAX - 1, 1}), 0, FLTERR_NOMEMORY, 0},
};

class BadInputTest : public testing::TestWithParam<BADINPUT> {};

TEST_P(BadInputTest, GivesItsErrorCode) {
  const BADINPUT& bad = GetParam();
  ResetAllocationCounts();
  {
    FakeHost host;
    host.input = bad.file();
    const REQUEST& request = bad.request;
    if (!request.bSkipOpen) {
      EXPECT_EQ(host.Run(FLTCMD_OPEN), bad.nOpenError == 0 ? 1 : 0);
      EXPECT_EQ(host.block.nError, bad.nOpenError);
    }
    if (request.nDepth != 0) host.block.nBitsPerPixel = request.nDepth;
    host.block.nWidth += request.nWidthChange;
    host.block.rcRegion = request.rcRegion;
    host.block.dwFlags |= request.dwFlags;
    host.block.nError = 0;

    EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
    EXPECT_EQ(host.block.nError, bad.nImportError);
    EXPECT_EQ(static_cast<int>(host.rows.size()), bad.nRows);

    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
    EXPECT_EQ(host.block.pFilterData, nullptr);
    EXPECT_EQ(host.block.pPalette, nullptr);
  }
  EXPECT_EQ(BlocksHeld(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BADINPUT>& info) {
                           std::string name;
                           for (const char* p = info.param.pszName; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
