// Bad inputs, each with the error code it must give: headers the checks
// refuse (the shared table of refused headers), files shorter than their
// header says, and host requests the filter must turn down (the shared table
// of refused requests, for a file by rows and one by columns), and long runs
// of rows the host stops. Every input the fuzzers ever failed on joins these
// tables, and every row runs through FilterEntry as a host drives it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"
#include "tests/support/refused_headers.h"
#include "tests/support/refused_requests.h"
#include "tests/support/test_names.h"

namespace {

struct BADINPUT {
  std::string name;
  std::function<std::vector<uint8_t>()> file;
  std::function<void(FLTCLIPDATA*)> request;  // what the host asks after the open; may be empty
  bool bSkipOpen;    // import straight away; the import opens
  int nOpenError;    // what FLTCMD_OPEN leaves; 0 when it succeeds
  int nImportError;  // what FLTCMD_IMPORT leaves
  int nRows;         // rows delivered before the failure
};

void PrintTo(const BADINPUT& bad, std::ostream* pStream) { *pStream << bad.name; }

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

std::function<void(FLTCLIPDATA*)> Scaled(RECT rcDestination) {
  return [rcDestination](FLTCLIPDATA* pData) {
    pData->rcRegion = rcDestination;
    pData->dwFlags |= FLTF_SCALED_PLACE;
  };
}

std::function<void(FLTCLIPDATA*)> Depth(int nDepth) {
  return [nDepth](FLTCLIPDATA* pData) { pData->nBitsPerPixel = nDepth; };
}

// Scaled to rcDestination at nDepth, the host refusing its nRefuse-th row.
std::function<void(FLTCLIPDATA*)> ScaledUntilRow(RECT rcDestination, int nDepth, int nRefuse) {
  return [rcDestination, nDepth, nRefuse](FLTCLIPDATA* pData) {
    Scaled(rcDestination)(pData);
    pData->nBitsPerPixel = nDepth;
    static_cast<FakeHost*>(pData->pUserData)->putRowsFault.nFailAt = 1 + nRefuse;  // after the announcement
  };
}

std::vector<BADINPUT> BadInputs() {
  std::vector<BADINPUT> inputs;
  // Headers the open refuses; an import after them is refused too.
  for (const REFUSEDHEADER& header : RefusedHeaders()) {
    inputs.push_back({std::string("header: ") + header.pszName, header.header, nullptr, false,
                      header.nError, FLTERR_UNSUPPORTED, 0});
  }
  // Shorter than the header says: never a success.
  const BADINPUT shortFiles[] = {
      {"header alone", HeaderOnly(GreySpec()), nullptr, false, 0, FLTERR_READ, 0},
      {"header alone, opened by the import", HeaderOnly(GreySpec()), nullptr, true, 0, FLTERR_READ,
       0},
      {"cut in the third line", Cut(GreySpec(), 2048 + 6 * 2 + 3), nullptr, false, 0, FLTERR_READ,
       2},
      {"transposed header alone", HeaderOnly(ColourSpec(5, 3, 4)), nullptr, false, 0, FLTERR_READ,
       0},
      {"transposed, cut before the last column", Cut(ColourSpec(5, 3, 4), 2048 + 24 * 2 + 3),
       nullptr, false, 0, FLTERR_READ, 0},
      {"transposed scaled, header alone", HeaderOnly(ColourSpec(5, 3, 7)), Scaled({0, 0, 1, 1}),
       false, 0, FLTERR_READ, 0},
      {"large colour image, header alone", HeaderOnly(ColourSpec(1000, 1000, 0)), Depth(24), false,
       0, FLTERR_READ, 0},
  };
  inputs.insert(inputs.end(), std::begin(shortFiles), std::end(shortFiles));
  // A line or stored position that gives 2^31 - 1 rows delivers the first
  // at once, so the host can stop it (the rows were counted one by one first).
  CTFILESPEC column = ColourSpec(7, 1, CTSCAN_TRANSPOSED);
  column.nSeparations = 2;
  column.bySeparationMask = CTSEP_M | CTSEP_Y;
  const BADINPUT longRuns[] = {
      {"one column scaled to 2^31 - 1 rows, stopped at the first", Whole(column),
       ScaledUntilRow({-2, INT32_MIN, -2, -2}, 32, 1), false, 0, FLTERR_CALLBACK, 1},
      {"one line scaled to 2^31 - 1 rows, stopped at the second", Whole(GreySpec(3, 1)),
       ScaledUntilRow({0, INT32_MIN, 0, -2}, 8, 2), false, 0, FLTERR_CALLBACK, 2},
  };
  inputs.insert(inputs.end(), std::begin(longRuns), std::end(longRuns));
  // Requests the filter turns down, for a file stored by rows and one by columns.
  const struct {
    const char* pszName;
    CTFILESPEC spec;
  } stores[] = {{"by rows", GreySpec()}, {"by columns", ColourSpec(5, 3, CTSCAN_TRANSPOSED)}};
  for (const auto& store : stores) {
    for (const REFUSEDREQUEST& request : RefusedRequests()) {
      inputs.push_back({std::string("request ") + store.pszName + ": " + request.pszName,
                        Whole(store.spec),
                        [request](FLTCLIPDATA* pData) { ApplyRequest(request, pData); }, false, 0,
                        request.nError, 0});
    }
  }
  return inputs;
}

class BadInputTest : public testing::TestWithParam<BADINPUT> {};

TEST_P(BadInputTest, GivesItsErrorCode) {
  const BADINPUT& bad = GetParam();
  ResetAllocationCounts();
  {
    FakeHost host;
    host.input = bad.file();
    if (!bad.bSkipOpen) {
      EXPECT_EQ(host.Run(FLTCMD_OPEN), bad.nOpenError == 0 ? 1 : 0);
      EXPECT_EQ(host.block.nError, bad.nOpenError);
    }
    if (bad.request) bad.request(&host.block);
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

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, testing::ValuesIn(BadInputs()),
                         [](const testing::TestParamInfo<BADINPUT>& info) {
                           return TestNameOf(info.param.name);
                         });

}  // namespace
