// How an import fails, written once for files stored by rows and by columns:
// requests refused before anything is read, reads that come up short, rows the
// host refuses, and allocations that fail. Each ends with its code, keeps what
// was delivered before, and leaves nothing held.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"
#include "tests/support/refused_requests.h"
#include "tests/support/test_names.h"

namespace {

// By rows: four separations, 6 pixels by 5 lines (cbLine 24).
std::vector<uint8_t> RowsFile() {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 6;
  spec.nLines = 5;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  return BuildCtFile(spec);
}

// By columns: BuildThreeLineGreyFile, W = 3, H = 5, cbLine 6.
std::vector<uint8_t> ColumnsFile(uint8_t byScan) { return BuildThreeLineGreyFile(byScan); }

// What the host asks for once the file is open.
struct ASK {
  uint32_t dwFlags;
  RECT rcRegion;
};

constexpr RECT kWhole{0, 0, 0, 0};

// A host that opened the file; its records and faults count from the import on.
class OPENEDHOST {
 public:
  OPENEDHOST(std::vector<uint8_t> file, const ASK& ask) {
    ResetAllocationCounts();
    host.input = std::move(file);
    EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
    host.calls.clear();
    host.readFault = {};
    host.block.dwFlags |= ask.dwFlags;
    host.block.rcRegion = ask.rcRegion;
    nHeldAfterOpen = BlocksHeld();
  }
  OPENEDHOST(const OPENEDHOST&) = delete;
  OPENEDHOST& operator=(const OPENEDHOST&) = delete;
  // Close releases what the open attached; nothing the import took is left.
  ~OPENEDHOST() {
    FailAllocationAt(0);
    EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
    EXPECT_EQ(BlocksHeld(), 0);
  }

  FakeHost host;
  int nHeldAfterOpen = 0;
};

struct STORE {
  const char* pszName;
  std::vector<uint8_t> (*pfnFile)();
};

std::vector<uint8_t> Columns() { return ColumnsFile(CTSCAN_TRANSPOSED); }

const STORE kStores[] = {{"by rows", RowsFile}, {"by columns", Columns}};

// Each refused request, both ways of storing: its code, before a byte is
// sought or read or a buffer taken.
TEST(ImportFailures, RefusedRequestsReadNothing) {
  for (const STORE& store : kStores) {
    for (const REFUSEDREQUEST& request : RefusedRequests()) {
      SCOPED_TRACE(std::string(store.pszName) + ": " + request.pszName);
      OPENEDHOST opened(store.pfnFile(), {0, kWhole});
      FakeHost& host = opened.host;
      ApplyRequest(request, &host.block);
      EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
      EXPECT_EQ(host.block.nError, request.nError);
      EXPECT_EQ(host.CallCount(CALLBACK_KIND::SEEK), 0);
      EXPECT_EQ(host.CallCount(CALLBACK_KIND::READ), 0);
      EXPECT_TRUE(host.rows.empty());
      EXPECT_EQ(BlocksHeld(), opened.nHeldAfterOpen);
    }
  }
}

// An input that ends before its header says, or a read that brings less than
// it asked for: FLTERR_READ, the rows before stay delivered, and nothing is
// sought or read after the read that failed.
struct READCASE {
  const char* pszName;
  std::function<std::vector<uint8_t>()> file;
  ASK ask;
  size_t cbFile;  // 0: the whole file
  int nFailRead;  // 0: none; else the nth read of the import comes up short
  int nShortBy;   // by so many bytes; -1: no byte at all
  std::vector<int> rows;
};

void PrintTo(const READCASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class ReadFailureTest : public testing::TestWithParam<READCASE> {};

TEST_P(ReadFailureTest, StopsWithReadError) {
  const READCASE& c = GetParam();
  std::vector<uint8_t> file = c.file();
  if (c.cbFile != 0) file.resize(c.cbFile);
  OPENEDHOST opened(file, c.ask);
  FakeHost& host = opened.host;
  host.readFault.nFailAt = c.nFailRead;
  host.readFault.nShortBy = c.nShortBy;
  EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
  EXPECT_EQ(host.block.nError, FLTERR_READ);
  EXPECT_EQ(host.DeliveredRowNumbers(), c.rows);
  if (c.nFailRead != 0) {
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::READ), c.nFailRead);
  }
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.back().kind, CALLBACK_KIND::READ);
  EXPECT_EQ(BlocksHeld(), opened.nHeldAfterOpen);
}

std::function<std::vector<uint8_t>()> ColumnsOf(uint8_t byScan) {
  return [byScan] { return ColumnsFile(byScan); };
}

INSTANTIATE_TEST_SUITE_P(
    BothStores, ReadFailureTest,
    testing::Values(
        // By rows, a region of the whole image and the same size scaled: the
        // third line's read is the one that fails, top row first.
        READCASE{"RowsThirdLineShort", RowsFile, {0, {0, 0, 5, 4}}, 0, 3, 1, {4, 3}},
        READCASE{"RowsScaledThirdLineShort", RowsFile, {FLTF_SCALED_PLACE, {0, 0, 5, 4}}, 0, 3, 1,
                 {4, 3}},
        READCASE{"RowsCutInTheThirdLine", RowsFile, {0, kWhole}, 2048 + 24 * 2 + 3, 0, -1, {4, 3}},
        // By columns, data bytes 0 to 13 only: row 2 needs byte 14.
        READCASE{"Columns4Short", ColumnsOf(4), {0, kWhole}, 2048 + 14, 0, -1, {0, 1}},
        READCASE{"Columns5Short", ColumnsOf(5), {0, kWhole}, 2048 + 14, 0, -1, {0, 1}},
        READCASE{"Columns7Short", ColumnsOf(7), {0, kWhole}, 2048 + 14, 0, -1, {4, 3}},
        READCASE{"Columns4ScaledShort", ColumnsOf(4), {FLTF_SCALED_PREVIEW, {0, 0, 1, 1}},
                 2048 + 14, 0, -1, {0}},
        READCASE{"Columns6EnlargedShort", ColumnsOf(6), {FLTF_SCALED_PREVIEW, {0, 0, 2, 9}},
                 2048 + 14, 0, -1, {9, 8, 7, 6}},
        READCASE{"Columns4HeaderOnly", ColumnsOf(4), {0, kWhole}, 2048, 0, -1, {}},
        READCASE{"Columns4NoByte", ColumnsOf(4), {0, kWhole}, 0, 5, -1, {0}},
        READCASE{"Columns5ScaledNoByte", ColumnsOf(5), {FLTF_SCALED_PREVIEW, {0, 0, 2, 9}}, 0, 3,
                 -1, {}}),
    [](const testing::TestParamInfo<READCASE>& info) { return TestNameOf(info.param.pszName); });

// pfnPutRows refuses a row, the host aborting or not: the import stops there.
struct PUTROWSCASE {
  const char* pszName;
  std::function<std::vector<uint8_t>()> file;
  ASK ask;
  int nFailAt;  // the pfnPutRows call that fails; the announcement is the first
  int nSought;  // seeks made up to the refused row
};

void PrintTo(const PUTROWSCASE& c, std::ostream* pStream) { *pStream << c.pszName; }

class PutRowsFailureTest : public testing::TestWithParam<PUTROWSCASE> {};

TEST_P(PutRowsFailureTest, StopsAtTheRefusedRow) {
  const PUTROWSCASE& c = GetParam();
  for (bool bAbort : {false, true}) {
    SCOPED_TRACE(bAbort ? "host aborted" : "plain refusal");
    OPENEDHOST opened(c.file(), c.ask);
    FakeHost& host = opened.host;
    host.putRowsFault.nFailAt = c.nFailAt;
    host.putRowsFault.bAbort = bAbort;
    EXPECT_EQ(host.Run(FLTCMD_IMPORT), 0);
    EXPECT_EQ(host.block.nError, bAbort ? FLTERR_ABORTED : FLTERR_CALLBACK);
    EXPECT_EQ(static_cast<int>(host.rows.size()), c.nFailAt - 1);  // the refused one included
    EXPECT_EQ(host.CallCount(CALLBACK_KIND::SEEK), c.nSought);
    EXPECT_EQ(host.calls.back().kind, CALLBACK_KIND::PUTROWS);
    EXPECT_EQ(BlocksHeld(), opened.nHeldAfterOpen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothStores, PutRowsFailureTest,
    testing::Values(PUTROWSCASE{"RowsRegion", RowsFile, {0, {0, 0, 5, 4}}, 3, 2},
                    PUTROWSCASE{"RowsScaled", RowsFile, {FLTF_SCALED_PLACE, {0, 0, 5, 4}}, 3, 2},
                    PUTROWSCASE{"ColumnsRegion", ColumnsOf(4), {0, kWhole}, 4, 9},
                    // 3 x 10: the third row is the first of position 1.
                    PUTROWSCASE{"ColumnsScaled", ColumnsOf(4), {FLTF_SCALED_PREVIEW, {0, 0, 2, 9}},
                                4, 6}),
    [](const testing::TestParamInfo<PUTROWSCASE>& info) { return TestNameOf(info.param.pszName); });

// Every allocation of the import fails in turn: a driver's buffer failing is
// FLTERR_NOMEMORY before anything is sought or read; any other (the open
// step's text) leaves the import to succeed. Nothing stays held either way.
TEST(ImportFailures, EachAllocationFailingInTurn) {
  const struct {
    const char* pszName;
    std::function<std::vector<uint8_t>()> file;
    ASK ask;
    int nDriverBuffers;
  } cases[] = {
      {"by rows, region", RowsFile, {0, {0, 0, 2, 2}}, 2},  // the stored and the converted line
      {"by rows, scaled", RowsFile, {FLTF_SCALED_PLACE, {0, 0, 2, 2}}, 3},  // and the scaled row
      {"by columns, region", ColumnsOf(5), {0, kWhole}, 1},  // the gathered row
      {"by columns, scaled", ColumnsOf(5), {FLTF_SCALED_PREVIEW, {0, 0, 1, 1}}, 2},
  };
  for (const auto& c : cases) {
    int nDriverFailures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << c.pszName << ", allocation " << n);
      OPENEDHOST opened(c.file(), c.ask);
      FakeHost& host = opened.host;
      FailAllocationAt(n);
      const int nResult = host.Run(FLTCMD_IMPORT);
      const bool bReached = AllocationsMade() >= n;
      FailAllocationAt(0);
      EXPECT_EQ(BlocksHeld(), opened.nHeldAfterOpen);
      if (nResult == 0) {
        ++nDriverFailures;
        EXPECT_EQ(host.block.nError, FLTERR_NOMEMORY);
        EXPECT_EQ(host.CallCount(CALLBACK_KIND::SEEK), 0);
        EXPECT_EQ(host.CallCount(CALLBACK_KIND::READ), 0);
        EXPECT_TRUE(host.rows.empty());
      }
      if (!bReached) {
        EXPECT_EQ(nResult, 1);
        break;
      }
    }
    EXPECT_EQ(nDriverFailures, c.nDriverBuffers) << c.pszName;
  }
}

}  // namespace
