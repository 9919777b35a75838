#include <gtest/gtest.h>

#include "ct/ctformat.h"
#include "import/import.h"
#include "tests/filter/filter_cases.h"
#include "tests/support/fake_memory.h"

namespace {

// The pixels pointer of every pfnPutRows call, before the fake host sees it.
std::vector<const void*> g_pixels;
FLTPUTROWSPROC g_pfnHostPutRows = nullptr;
int RecordPixels(const void* pPixels, int nRow, int nArg3, int nRows, int nWidth, int nValue,
                 int nProgress, void* pUserData) {
  g_pixels.push_back(pPixels);
  return g_pfnHostPutRows(pPixels, nRow, nArg3, nRows, nWidth, nValue, nProgress, pUserData);
}

void WatchPixels(FakeHost* pHost) {
  g_pixels.clear();
  g_pfnHostPutRows = pHost->block.pfnPutRows;
  pHost->block.pfnPutRows = RecordPixels;
}

// One announcement, all zero but the block and pUserData, before any row or
// line read, whether the import opens the file itself or finds it open.
TEST(Import, AnnouncesOnceBeforeAnything) {
  for (bool bOpenFirst : {false, true}) {
    SCOPED_TRACE(bOpenFirst ? "after open" : "on an empty block");
    FakeHost host;
    host.input = BuildCtFile(GreySpec());
    WatchPixels(&host);
    if (bOpenFirst) {
      ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
    }
    EXPECT_EQ(host.Run(FLTCMD_IMPORT), 1);
    ASSERT_GE(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].kind, CALLBACK_KIND::READ);
    EXPECT_EQ(host.calls[0].args[0], CT_HEADER_SIZE);
    const CALLRECORD& announcement = host.calls[1];
    EXPECT_EQ(announcement.kind, CALLBACK_KIND::PUTROWS);
    for (int64_t nArg : announcement.args) EXPECT_EQ(nArg, 0);
    EXPECT_EQ(host.nAnnouncements, 1);
    ASSERT_FALSE(g_pixels.empty());
    EXPECT_EQ(g_pixels[0], &host.block);
    // The header is read once in all.
    std::vector<int64_t> sizes = host.ReadSizes();
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), CT_HEADER_SIZE), 1);
    EXPECT_FALSE(host.rows.empty());
    host.Run(FLTCMD_CLOSE);
  }
}

TEST(Import, StopsWhenTheAnnouncementFails) {
  for (bool bAbort : {false, true}) {
    FakeHost host;
    host.input = BuildCtFile(GreySpec());
    host.putRowsFault.nFailAt = 1;
    host.putRowsFault.bAbort = bAbort;
    EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
    EXPECT_EQ(host.block.nError, bAbort ? FLTERR_ABORTED : FLTERR_CALLBACK);
    // The header read and the announcement, no driver after them.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1].kind, CALLBACK_KIND::PUTROWS);
    host.Run(FLTCMD_CLOSE);
  }
}

TEST(Import, ReportsAnyOpenFailureAsUnsupported) {
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  host.input[80] = 'X';
  EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
  EXPECT_EQ(host.block.nError, FLTERR_UNSUPPORTED);
  EXPECT_EQ(host.CallCount(CALLBACK_KIND::PUTROWS), 0);
  host.Run(FLTCMD_CLOSE);
}

// The filter never clears nError: a code already there fails the import
// even though every row arrives.
TEST(Import, FailsOnACodeAlreadyInTheBlock) {
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  host.block.nError = 99;
  EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
  EXPECT_EQ(host.block.nError, 99);
  EXPECT_EQ(host.rows.size(), 3u);
  host.Run(FLTCMD_CLOSE);
}

// What the host sees from one import: every callback call and every row.
struct IMPORTTRACE {
  std::vector<CALLRECORD> calls;
  std::vector<DELIVEREDROW> rows;
  int nError;
};

bool SameTrace(const IMPORTTRACE& a, const IMPORTTRACE& b) {
  if (a.nError != b.nError || a.calls.size() != b.calls.size() || a.rows.size() != b.rows.size()) {
    return false;
  }
  for (size_t i = 0; i < a.calls.size(); ++i) {
    if (a.calls[i].kind != b.calls[i].kind ||
        !std::equal(std::begin(a.calls[i].args), std::end(a.calls[i].args), b.calls[i].args)) {
      return false;
    }
  }
  for (size_t i = 0; i < a.rows.size(); ++i) {
    if (a.rows[i].nRow != b.rows[i].nRow || a.rows[i].pixels != b.rows[i].pixels) return false;
  }
  return true;
}

// The import command, from the announcement on; or, with pfnDriver, the same
// block opened and handed to that driver directly.
IMPORTTRACE TraceImport(const CTFILESPEC& spec, uint32_t dwFlags, int (*pfnDriver)(FLTCLIPDATA*)) {
  FakeHost host;
  host.input = BuildCtFile(spec);
  host.block.dwFlags = dwFlags;
  host.block.rcRegion = {1, 0, 2, 1};  // a region, or a 2-by-2 destination
  EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
  host.calls.clear();
  if (pfnDriver == nullptr) {
    host.Run(FLTCMD_IMPORT);
    EXPECT_EQ(host.calls.at(0).kind, CALLBACK_KIND::PUTROWS);
    host.calls.erase(host.calls.begin());
  } else {
    pfnDriver(&host.block);
  }
  IMPORTTRACE trace{host.calls, host.rows, host.block.nError};
  host.Run(FLTCMD_CLOSE);
  return trace;
}

TEST(Import, ChoosesTheDriverByScalingAndScanDirection) {
  CTFILESPEC rows = CmykSpec();
  rows.nPixelsPerLine = 4;
  CTFILESPEC columns = rows;
  columns.byScanDirection = CTSCAN_TRANSPOSED;
  const struct {
    const char* pszDriver;
    const CTFILESPEC* pSpec;
    uint32_t dwFlags;
    int (*pfnDriver)(FLTCLIPDATA*);
    int (*pfnOther)(FLTCLIPDATA*);  // the driver it must be told apart from
  } cases[] = {
      {"ImportRegion", &rows, 0, ImportRegion, ImportScaled},
      {"ImportScaled", &rows, FLTF_SCALED_PLACE, ImportScaled, ImportRegion},
      {"ImportScaled", &rows, FLTF_SCALED_PREVIEW, ImportScaled, ImportRegion},
      {"ImportScaled", &rows, FLTF_SCALED_IMPORT_MASK | 0x1, ImportScaled, ImportRegion},
      {"ImportTransposedRegion", &columns, 0x2, ImportTransposedRegion, ImportTransposedScaled},
      {"ImportTransposedScaled", &columns, FLTF_SCALED_PLACE, ImportTransposedScaled,
       ImportTransposedRegion},
      {"ImportTransposedScaled", &columns, FLTF_SCALED_PREVIEW, ImportTransposedScaled,
       ImportTransposedRegion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pszDriver) + " for flags " + std::to_string(c.dwFlags));
    IMPORTTRACE expected = TraceImport(*c.pSpec, c.dwFlags, c.pfnDriver);
    // The case tells the drivers apart only when they differ on it.
    ASSERT_FALSE(SameTrace(expected, TraceImport(*c.pSpec, c.dwFlags, c.pfnOther)));
    EXPECT_TRUE(SameTrace(TraceImport(*c.pSpec, c.dwFlags, nullptr), expected));
  }
}

}  // namespace
