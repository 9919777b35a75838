// A file pushed in pieces: the same rows as an import of the whole file, for
// every layout, request and piece size; rows before the end for a file larger
// than what is kept in flight; cut and damaged files failing with the
// sentences of an open of the same bytes; cancelling at every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "tests/cthost/cthost_fixture.h"

namespace {

struct PUSHED {
  int nCode = CTHOST_OK;  // the first code that is not CTHOST_PUSH_MORE, or PUSH_MORE
  std::string message;
  COLLECTED got;
  int32_t nRowsBeforeEnd = -1;  // rows delivered when the last piece had been pushed
  int32_t nStopAfter = -1;      // the row function refuses the row after this many
  // 0: rows to the row function; else into a buffer with this stride (the
  // row function told of each row there), and the rows it holds at the end.
  ptrdiff_t cbStride = 0;
  std::vector<uint8_t> buffer;
  uint8_t* pRow0 = nullptr;
  ROWS inBuffer;
};

int TakeRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  PUSHED* pPushed = static_cast<PUSHED*>(pUser);
  ROWS& rows = pPushed->got.rows;
  if (static_cast<int32_t>(pPushed->got.order.size()) == pPushed->nStopAfter) return 0;
  if (nWidth != rows.nWidth || nRow < 0 || nRow >= rows.nHeight) return 0;
  if (pPushed->cbStride != 0 && pPixels != pPushed->pRow0 + nRow * pPushed->cbStride) return 0;
  std::copy(pPixels, pPixels + rows.RowBytes(), rows.bytes.begin() + static_cast<ptrdiff_t>(rows.RowBytes() * nRow));
  pPushed->got.order.push_back(nRow);
  return 1;
}

// Starts the import once the file is open, as a loader does.
int StartImport(CTHOST* pHost, const CTHOST_IMPORT& request, PUSHED* pPushed) {
  ROWS& rows = pPushed->got.rows;
  int32_t nDepth = 0;
  const int nSized = CtHostImportSize(pHost, &request, &rows.nWidth, &rows.nHeight, &nDepth);
  if (nSized != CTHOST_OK) return nSized;
  rows.nDepth = nDepth;
  rows.bytes.assign(rows.RowBytes() * rows.nHeight, 0xCD);
  if (pPushed->cbStride == 0) return CtHostImportPush(pHost, &request, TakeRow, pPushed);
  const size_t cbStep = static_cast<size_t>(std::abs(pPushed->cbStride));
  pPushed->buffer.assign(cbStep * static_cast<size_t>(rows.nHeight), 0xCD);
  pPushed->pRow0 = pPushed->buffer.data() + (pPushed->cbStride < 0 ? cbStep * (rows.nHeight - 1) : 0);
  return CtHostImportPushToBuffer(pHost, &request, pPushed->pRow0, pPushed->cbStride, TakeRow, pPushed);
}

void ReadBuffer(PUSHED* pPushed) {
  pPushed->inBuffer = pPushed->got.rows;
  ROWS& rows = pPushed->inBuffer;
  for (int32_t y = 0; y < rows.nHeight; ++y) {
    const uint8_t* pRow = pPushed->pRow0 + y * pPushed->cbStride;
    std::copy(pRow, pRow + rows.RowBytes(), rows.bytes.begin() + static_cast<ptrdiff_t>(rows.RowBytes() * y));
  }
}

// Pushes the bytes in pieces of cbPiece (0: whole), starting the import as
// soon as the file is open (or, bImportLate, after the end), then ends.
PUSHED PushInPieces(CTHOST* pHost, const std::vector<uint8_t>& bytes, size_t cbPiece,
                    const CTHOST_IMPORT& request, bool bImportLate = false, int32_t nStopAfter = -1,
                    ptrdiff_t cbStride = 0) {
  PUSHED pushed;
  pushed.nStopAfter = nStopAfter;
  pushed.cbStride = cbStride;
  pushed.nCode = CtHostOpenPush(pHost);
  if (cbPiece == 0) cbPiece = std::max<size_t>(bytes.size(), 1);
  bool bStarted = false;
  for (size_t i = 0; i < bytes.size() && pushed.nCode <= CTHOST_PUSH_MORE; i += cbPiece) {
    const int nPushed = CtHostPushBytes(pHost, bytes.data() + i, std::min(cbPiece, bytes.size() - i));
    pushed.nCode = nPushed;
    if (nPushed == CTHOST_OK && !bStarted && !bImportLate) {
      bStarted = true;
      pushed.nCode = StartImport(pHost, request, &pushed);
    }
  }
  if (pushed.nCode <= CTHOST_PUSH_MORE) {
    pushed.nRowsBeforeEnd = static_cast<int32_t>(pushed.got.order.size());
    pushed.nCode = CtHostPushEnd(pHost);
    if (pushed.nCode == CTHOST_OK && !bStarted) pushed.nCode = StartImport(pHost, request, &pushed);
  }
  pushed.message = CtHostErrorMessage(pHost);
  if (cbStride != 0 && pushed.nCode == CTHOST_OK) ReadBuffer(&pushed);
  return pushed;
}

struct LAYOUT {
  int nPixelsPerLine;
  int nLines;
  uint8_t byMask;
};

CTHOST_IMPORT Request(int nDepth, int nOrder) {
  CTHOST_IMPORT request{};
  request.nDepth = nDepth;
  request.nOrder = nOrder;
  return request;
}

TEST(CtHostPush, GivesTheRowsOfTheWholeFileForEveryLayoutRequestAndPieceSize) {
  CTHOST_IMPORT region = Request(24, CTHOST_ORDER_ANY);
  region.bRegion = 1;
  region.nLeft = 1;
  region.nTop = 2;
  region.nRight = 4;
  region.nBottom = 5;
  CTHOST_IMPORT scaled = Request(32, CTHOST_ORDER_ANY);
  scaled.nScaleWidth = 3;
  scaled.nScaleHeight = 4;
  const struct {
    CTHOST_IMPORT request;
    int nScaleFilter;
  } requests[] = {{Request(0, CTHOST_ORDER_ANY), CTHOST_SCALE_NEAREST},
                  {Request(8, CTHOST_ORDER_TOP_FIRST), CTHOST_SCALE_NEAREST},
                  {region, CTHOST_SCALE_NEAREST},
                  {scaled, CTHOST_SCALE_NEAREST},
                  {scaled, CTHOST_SCALE_BOX}};
  HOSTPTR host = MakeHost();
  HOSTPTR reference = MakeHost();
  for (uint8_t byScan = 0; byScan < 8; ++byScan) {
    for (const LAYOUT& layout : {LAYOUT{7, 9, 8}, LAYOUT{6, 7, 15}}) {
      const std::vector<uint8_t> file = MakeCtFile(layout.nPixelsPerLine, layout.nLines, layout.byMask, byScan);
      ASSERT_EQ(CtHostOpenMemory(reference.get(), file.data(), file.size()), CTHOST_OK);
      for (const auto& [request, nScaleFilter] : requests) {
        ASSERT_EQ(CtHostSetScaleFilter(host.get(), nScaleFilter), CTHOST_OK);
        ASSERT_EQ(CtHostSetScaleFilter(reference.get(), nScaleFilter), CTHOST_OK);
        const COLLECTED expected = CollectImport(reference.get(), request);
        ASSERT_EQ(expected.nCode, CTHOST_OK) << CtHostErrorMessage(reference.get());
        // 1 byte, odd sizes across the header's end and the lines, the whole file.
        for (size_t cbPiece : {size_t{1}, size_t{5}, size_t{2047}, size_t{61}, size_t{0}}) {
          for (const auto& [bImportLate, nStrideMore] : {std::pair{false, 0}, std::pair{true, 0},
                                                         std::pair{false, 3}, std::pair{true, -1}}) {
            SCOPED_TRACE("scan " + std::to_string(byScan) + " mask " + std::to_string(layout.byMask) +
                         " depth " + std::to_string(request.nDepth) + " scaled " +
                         std::to_string(request.nScaleWidth) + " region " + std::to_string(request.bRegion) +
                         " order " + std::to_string(request.nOrder) + " filter " +
                         std::to_string(nScaleFilter) + " pieces of " + std::to_string(cbPiece) +
                         (bImportLate ? ", imported after the end" : "") +
                         (nStrideMore != 0 ? ", into a buffer" : ""));
            // Into a buffer: rows with 3 bytes to spare, or the last row first.
            const ptrdiff_t cbRow = static_cast<ptrdiff_t>(expected.rows.RowBytes());
            const ptrdiff_t cbStride = nStrideMore == 0 ? 0 : nStrideMore > 0 ? cbRow + nStrideMore : -cbRow;
            const PUSHED pushed = PushInPieces(host.get(), file, cbPiece, request, bImportLate, -1, cbStride);
            ASSERT_EQ(pushed.nCode, CTHOST_OK) << pushed.message;
            EXPECT_EQ(pushed.got.rows, expected.rows);
            EXPECT_EQ(pushed.got.order, expected.order);
            if (cbStride != 0) {
              EXPECT_EQ(pushed.inBuffer, expected.rows);
            }
          }
        }
      }
    }
  }
}

TEST(CtHostPush, RowsComeWhileTheBytesArriveAndOnlyAFewMiBAreKept) {
  // 32 MB stored by rows, more than the bytes and rows kept in flight many
  // times over: most rows must come before the last piece.
  const std::vector<uint8_t> file = MakeCtFile(2000, 4000, 15, 1);
  HOSTPTR host = MakeHost();
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  const COLLECTED expected = CollectImport(host.get(), Request(32, CTHOST_ORDER_ANY));
  const PUSHED pushed = PushInPieces(host.get(), file, 65521, Request(32, CTHOST_ORDER_ANY));
  ASSERT_EQ(pushed.nCode, CTHOST_OK) << pushed.message;
  EXPECT_EQ(pushed.got.rows, expected.rows);
  EXPECT_EQ(pushed.got.order, expected.order);
  EXPECT_GT(pushed.nRowsBeforeEnd, 4000 * 3 / 4);
  // The same into a buffer, whose pages are mapped ahead of the import's rows.
  const PUSHED intoBuffer = PushInPieces(host.get(), file, 65521, Request(32, CTHOST_ORDER_ANY), false, -1, 8000);
  ASSERT_EQ(intoBuffer.nCode, CTHOST_OK) << intoBuffer.message;
  EXPECT_EQ(intoBuffer.inBuffer, expected.rows);
  EXPECT_EQ(intoBuffer.got.order, expected.order);
  EXPECT_GT(intoBuffer.nRowsBeforeEnd, 4000 * 3 / 4);
  // A thumbnail's average, read as the pieces pass.
  CTHOST_IMPORT thumbnail = Request(24, CTHOST_ORDER_ANY);
  thumbnail.nScaleWidth = 64;
  thumbnail.nScaleHeight = 128;
  ASSERT_EQ(CtHostSetScaleFilter(host.get(), CTHOST_SCALE_BOX), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  const COLLECTED averaged = CollectImport(host.get(), thumbnail);
  const PUSHED pushedAverage = PushInPieces(host.get(), file, 65521, thumbnail);
  ASSERT_EQ(pushedAverage.nCode, CTHOST_OK) << pushedAverage.message;
  EXPECT_EQ(pushedAverage.got.rows, averaged.rows);
  EXPECT_EQ(pushedAverage.got.order, averaged.order);
  // Once read, the bytes are gone: the file imports through its pushes alone.
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  EXPECT_EQ(info.cbFile, static_cast<int64_t>(file.size()));
  EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_ERR_STATE);
}

TEST(CtHostPush, CutAndDamagedFilesFailWithTheSentencesOfAnOpen) {
  const std::vector<uint8_t> rows = MakeCtFile(31, 20, 15, 0);
  const std::vector<uint8_t> columns = MakeCtFile(31, 20, 15, 4);
  auto cut = [](std::vector<uint8_t> bytes, size_t cb) {
    bytes.resize(cb);
    return bytes;
  };
  auto changed = [](std::vector<uint8_t> bytes, size_t nOffset, uint8_t byValue) {
    bytes[nOffset] = byValue;
    return bytes;
  };
  const struct {
    const char* pszName;
    std::vector<uint8_t> bytes;
    int nCode;
  } files[] = {
      {"by rows, cut in the middle", cut(rows, rows.size() / 2), CTHOST_ERR_TRUNCATED},
      {"by rows, cut by one byte", cut(rows, rows.size() - 1), CTHOST_ERR_TRUNCATED},
      {"by columns, cut in the middle", cut(columns, columns.size() / 2), CTHOST_ERR_TRUNCATED},
      {"the header alone", cut(rows, 2048), CTHOST_ERR_TRUNCATED},
      {"shorter than a header", cut(rows, 300), CTHOST_ERR_SHORTHEADER},
      {"nothing", {}, CTHOST_ERR_BADFORMAT},
      {"scan direction 9", changed(rows, 1080, 9), CTHOST_ERR_BADFORMAT},
      {"no mark", changed(rows, 81, 'X'), CTHOST_ERR_BADFORMAT},
  };
  HOSTPTR host = MakeHost();
  HOSTPTR reference = MakeHost();
  for (const auto& file : files) {
    SCOPED_TRACE(file.pszName);
    ASSERT_EQ(CtHostOpenMemory(reference.get(), file.bytes.data(), file.bytes.size()), file.nCode);
    const std::string sentence = CtHostErrorMessage(reference.get());
    for (size_t cbPiece : {size_t{1}, size_t{100}, size_t{0}}) {
      const PUSHED pushed = PushInPieces(host.get(), file.bytes, cbPiece, CTHOST_IMPORT{});
      EXPECT_EQ(pushed.nCode, file.nCode);
      EXPECT_EQ(pushed.message, sentence);
      // The failure sticks.
      EXPECT_EQ(CtHostPushEnd(host.get()), file.nCode);
      EXPECT_EQ(CtHostPushBytes(host.get(), "x", 1), file.nCode);
      EXPECT_EQ(CtHostErrorMessage(host.get()), sentence);
    }
  }

  // Let through, the missing bytes read as no ink, as for an open of the cut bytes.
  CtHostAllowTruncated(host.get(), 1);
  CtHostAllowTruncated(reference.get(), 1);
  for (const std::vector<uint8_t>& whole : {rows, columns}) {
    const std::vector<uint8_t> bytes = cut(whole, whole.size() * 2 / 3);
    ASSERT_EQ(CtHostOpenMemory(reference.get(), bytes.data(), bytes.size()), CTHOST_OK);
    const COLLECTED expected = CollectImport(reference.get(), CTHOST_IMPORT{});
    const PUSHED pushed = PushInPieces(host.get(), bytes, 333, CTHOST_IMPORT{});
    ASSERT_EQ(pushed.nCode, CTHOST_OK) << pushed.message;
    EXPECT_EQ(pushed.got.rows, expected.rows);
  }
}

int StopAtHalf(void* pUser, int nPercent) {
  (void)pUser;
  return nPercent < 50;
}

TEST(CtHostPush, CancelsWhereverTheCallerStops) {
  const std::vector<uint8_t> file = MakeCtFile(1500, 2000, 15, 0);  // 12 MB: the import runs on
  HOSTPTR host = MakeHost();

  // The row function refuses: the import stops, and every later call says so.
  for (size_t cbPiece : {size_t{4096}, size_t{0}}) {
    const PUSHED pushed = PushInPieces(host.get(), file, cbPiece, CTHOST_IMPORT{}, false, 10);
    EXPECT_EQ(pushed.nCode, CTHOST_ERR_STOPPED);
    EXPECT_EQ(pushed.got.order.size(), 10u);
    EXPECT_EQ(CtHostPushBytes(host.get(), file.data(), 10), CTHOST_ERR_STOPPED);
    EXPECT_EQ(CtHostPushEnd(host.get()), CTHOST_ERR_STOPPED);
  }

  // The progress function cancels half way.
  CtHostSetProgress(host.get(), StopAtHalf, nullptr);
  PUSHED pushed = PushInPieces(host.get(), file, 65536, CTHOST_IMPORT{});
  EXPECT_EQ(pushed.nCode, CTHOST_ERR_ABORTED);
  EXPECT_LT(pushed.got.order.size(), 2000u);
  CtHostSetProgress(host.get(), nullptr, nullptr);

  // Closed or destroyed in the middle of the import: the import's thread
  // ends, and the handle opens the next file.
  for (bool bDestroy : {false, true}) {
    HOSTPTR other = MakeHost();
    PUSHED half;
    ASSERT_EQ(CtHostOpenPush(other.get()), CTHOST_OK);
    ASSERT_EQ(CtHostPushBytes(other.get(), file.data(), 2048), CTHOST_OK);
    ASSERT_EQ(StartImport(other.get(), CTHOST_IMPORT{}, &half), CTHOST_PUSH_MORE);
    ASSERT_EQ(CtHostPushBytes(other.get(), file.data() + 2048, file.size() / 2), CTHOST_PUSH_MORE);
    if (bDestroy) {
      other.reset();
      continue;
    }
    CtHostCloseFile(other.get());
    EXPECT_EQ(CtHostPushBytes(other.get(), file.data(), 1), CTHOST_ERR_STATE);
    ASSERT_EQ(CtHostOpenMemory(other.get(), file.data(), file.size()), CTHOST_OK);
    EXPECT_EQ(CollectImport(other.get(), CTHOST_IMPORT{}).nCode, CTHOST_OK);
  }
}

TEST(CtHostPush, CallsOutOfOrderAreRefused) {
  const std::vector<uint8_t> file = MakeCtFile(50, 40, 8, 0);
  HOSTPTR host = MakeHost();
  EXPECT_EQ(CtHostPushBytes(host.get(), file.data(), 1), CTHOST_ERR_STATE);
  EXPECT_EQ(CtHostPushEnd(host.get()), CTHOST_ERR_STATE);
  ASSERT_EQ(CtHostOpenPush(host.get()), CTHOST_OK);
  EXPECT_EQ(CtHostPushBytes(host.get(), nullptr, 1), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostPushBytes(host.get(), file.data(), 100), CTHOST_PUSH_MORE);
  PUSHED pushed;
  const CTHOST_IMPORT request{};
  EXPECT_EQ(CtHostImportPush(host.get(), &request, TakeRow, &pushed), CTHOST_ERR_STATE);  // no header yet
  EXPECT_EQ(CtHostGetInfo(host.get(), nullptr), CTHOST_ERR_ARGUMENT);
  ASSERT_EQ(CtHostPushBytes(host.get(), file.data() + 100, 2000), CTHOST_OK);  // open: the header is in
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  EXPECT_EQ(info.nWidth, 50);
  EXPECT_EQ(info.cbFile, -1);
  // Not all in yet: the whole-file imports wait.
  EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_ERR_STATE);
  EXPECT_EQ(CtHostImportPush(host.get(), &request, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  uint8_t row[50];
  EXPECT_EQ(CtHostImportPushToBuffer(host.get(), &request, nullptr, 50, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostImportPushToBuffer(host.get(), &request, row, 49, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostImportPushToBuffer(host.get(), &request, row, -49, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  ASSERT_EQ(StartImport(host.get(), request, &pushed), CTHOST_PUSH_MORE);
  EXPECT_EQ(CtHostImportPush(host.get(), &request, TakeRow, &pushed), CTHOST_ERR_STATE);
  ASSERT_EQ(CtHostPushBytes(host.get(), file.data() + 2100, file.size() - 2100), CTHOST_OK);
  EXPECT_EQ(pushed.got.order.size(), 40u);
  EXPECT_EQ(CtHostPushBytes(host.get(), "after", 5), CTHOST_OK);  // past the file: dropped
  EXPECT_EQ(CtHostPushEnd(host.get()), CTHOST_OK);
  EXPECT_EQ(CtHostPushBytes(host.get(), file.data(), 1), CTHOST_ERR_STATE);
}

}  // namespace
