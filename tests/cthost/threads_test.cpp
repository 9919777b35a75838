// Handles on different threads work at once, from the first call on (the
// filter is loaded and bound by whichever thread comes first).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/cthost/cthost_fixture.h"

namespace {

// Runs two handles on two threads that open, import and export over and over, to show that neither
// disturbs the other. Each thread gets its own WORK and writes only to that one; the test reads
// the results after both joins, so they need no lock. The flag bGo holds the threads back until
// both exist, which brings their first library calls close together.
struct WORK {
  std::string path;
  std::vector<uint8_t> file;
  bool bOk = true;
  std::string failure;
};

void Convert(WORK* pWork, std::atomic<bool>* pbGo) {
  while (!pbGo->load()) std::this_thread::yield();
  HOSTPTR host = MakeHost();
  const ROWS expected = DecodeCtRows(pWork->file, 32);
  for (int nPass = 0; nPass < 20 && pWork->bOk; ++nPass) {
    if (CtHostOpenPath(host.get(), pWork->path.c_str()) != CTHOST_OK) {
      pWork->bOk = false;
      pWork->failure = CtHostErrorMessage(host.get());
      break;
    }
    CTHOST_IMPORT request{};
    // Even passes take any order and odd ones top first, so the threads go through both ways of
    // delivery.
    request.nOrder = nPass % 2 == 0 ? CTHOST_ORDER_ANY : CTHOST_ORDER_TOP_FIRST;
    request.nBandRows = 3;
    const COLLECTED got = CollectImport(host.get(), request);
    if (got.nCode != CTHOST_OK || !(got.rows == expected)) {
      pWork->bOk = false;
      pWork->failure = "import differs: " + std::string(CtHostErrorMessage(host.get()));
      break;
    }
    CTHOST_EXPORT exportRequest{};
    exportRequest.nWidth = expected.nWidth;
    exportRequest.nHeight = expected.nHeight;
    exportRequest.nDepth = 32;
    std::vector<uint8_t> written;
    if (ExportToBytes(host.get(), exportRequest, expected, &written) != CTHOST_OK) {
      pWork->bOk = false;
      pWork->failure = CtHostErrorMessage(host.get());
    }
  }
}

TEST(CtHostThreads, TwoHandlesOnTwoThreads) {
  WORK rows;
  // The two files differ in shape and scan direction, so rows that crossed between handles would
  // not match.
  rows.file = MakeCtFile(33, 21, 15, 1);
  rows.path = ScratchPath("threads-rows.ct");
  WriteWholeFile(rows.path, rows.file);
  WORK columns;
  columns.file = MakeCtFile(19, 27, 15, 6);
  columns.path = ScratchPath("threads-columns.ct");
  WriteWholeFile(columns.path, columns.file);
  std::atomic<bool> bGo{false};
  std::thread first(Convert, &rows, &bGo);
  std::thread second(Convert, &columns, &bGo);
  bGo = true;
  first.join();
  second.join();
  EXPECT_TRUE(rows.bOk) << rows.failure;
  EXPECT_TRUE(columns.bOk) << columns.failure;
}

}  // namespace
