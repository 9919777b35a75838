// The caller's side of the callbacks failing or refusing: stream reads and
// seeks, row and write functions, and the progress function that cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/cthost/cthost_fixture.h"

namespace {

// Switches and counters around bytes it does not own, so the vector must outlive it. The defaults
// inject no fault: -1 turns a limit off.
struct MEMSTREAM {
  const std::vector<uint8_t>* pBytes = nullptr;
  int64_t nPosition = 0;
  int64_t nFailAt = -1;  // a read that would reach this offset fails
  int64_t nFailSeeksAfter = -1;  // seeks fail once this many succeeded
  int nSeeks = 0;
  bool bKnownSize = true;
  bool bSizeKnownAtEnd = false;  // unknown until a read has come to the end
  bool bOverRead = false;  // claims more bytes than asked
  int64_t cbRead = 0;
  int nReads = 0;
};

// Returns the number of bytes copied, fewer than asked at the end of the data, or -1 for a
// failure. Failing and over-claiming calls leave the position, the counters and the buffer alone.
int64_t StreamRead(void* pUser, void* pBuffer, int64_t cbWanted) {
  MEMSTREAM* p = static_cast<MEMSTREAM*>(pUser);
  // Judged by what was asked, so a read that starts before the offset and crosses it fails whole:
  // with nFailAt 100, a 2048-byte read from 0 fails.
  if (p->nFailAt >= 0 && p->nPosition + cbWanted > p->nFailAt) return -1;
  if (p->bOverRead) return cbWanted + 1;
  ++p->nReads;
  const int64_t cbLeft = static_cast<int64_t>(p->pBytes->size()) - p->nPosition;
  // StreamSeek accepts offsets past the end, where cbLeft is negative; the count is then 0.
  const int64_t cb = std::max<int64_t>(0, std::min(cbWanted, cbLeft));
  if (cb < cbWanted && p->bSizeKnownAtEnd) p->bKnownSize = true;
  std::memcpy(pBuffer, p->pBytes->data() + p->nPosition, static_cast<size_t>(cb));
  p->nPosition += cb;
  p->cbRead += cb;
  return cb;
}

// A refused seek leaves the position and the count as they were. With nFailSeeksAfter 0 the first
// seek is refused, with 1 the second.
int StreamSeek(void* pUser, int64_t nOffset) {
  MEMSTREAM* p = static_cast<MEMSTREAM*>(pUser);
  if (p->nFailSeeksAfter >= 0 && p->nSeeks >= p->nFailSeeksAfter) return 0;
  ++p->nSeeks;
  p->nPosition = nOffset;
  return 1;
}

int64_t StreamSize(void* pUser) {
  MEMSTREAM* p = static_cast<MEMSTREAM*>(pUser);
  return p->bKnownSize ? static_cast<int64_t>(p->pBytes->size()) : -1;
}

// The descriptor is a local that ends with this call, but pStream is used again by later imports
// and has to outlive them.
int OpenStream(CTHOST* pHost, MEMSTREAM* pStream) {
  const CTHOST_STREAM stream{pStream, StreamRead, StreamSeek, StreamSize};
  return CtHostOpenStream(pHost, &stream);
}

TEST(CtHostCallbacks, StreamFailuresAtOpenAndImport) {
  HOSTPTR host = MakeHost();
  for (uint8_t byScan : {0, 1, 4}) {
    const std::vector<uint8_t> file = MakeCtFile(6, 5, 15, byScan);
    MEMSTREAM failingOpen{&file};
    // Offset 100 lies inside the 2048-byte header, so the open itself fails.
    failingOpen.nFailAt = 100;
    EXPECT_EQ(OpenStream(host.get(), &failingOpen), CTHOST_ERR_OPEN);

    MEMSTREAM failingSeek{&file};
    failingSeek.nFailSeeksAfter = 0;
    EXPECT_EQ(OpenStream(host.get(), &failingSeek), CTHOST_ERR_OPEN);

    MEMSTREAM overRead{&file};
    overRead.bOverRead = true;
    EXPECT_EQ(OpenStream(host.get(), &overRead), CTHOST_ERR_OPEN);

    // Stored by columns, the stream is read whole at the open.
    const bool bColumns = byScan == 4;
    MEMSTREAM failingRead{&file};
    // Three stored lines of four separations with 6 bytes each, 72 bytes in; the whole image has
    // 120.
    failingRead.nFailAt = 2048 + 3 * 4 * 6;  // inside the image data
    ASSERT_EQ(OpenStream(host.get(), &failingRead), bColumns ? CTHOST_ERR_OPEN : CTHOST_OK);
    if (!bColumns) {
      EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_ERR_READ) << int{byScan};
    }

    // Lines read in file order need no seek after the first; a region
    // that skips lines does.
    MEMSTREAM failingLaterSeek{&file};
    // One seek is enough for the open. The region begins at row 2, so a file stored by lines needs
    // another to pass over lines outside it, while one stored by columns has been read already.
    // The nRight of 100 is accepted on rows of 6 pixels.
    failingLaterSeek.nFailSeeksAfter = 1;
    ASSERT_EQ(OpenStream(host.get(), &failingLaterSeek), CTHOST_OK);
    CTHOST_IMPORT region{};
    region.bRegion = 1;
    region.nTop = 2;
    region.nRight = 100;
    region.nBottom = 3;
    EXPECT_EQ(CollectImport(host.get(), region).nCode, bColumns ? CTHOST_OK : CTHOST_ERR_READ) << int{byScan};

    // A stream of unknown length that ends early: found only when read.
    const std::vector<uint8_t> cut(file.begin(), file.end() - 7);
    MEMSTREAM unsized{&cut};
    // With no length to compare, the open of a file stored by lines has nothing to object to. One
    // stored by columns is read to its end there, so the 7 missing bytes show at once.
    unsized.bKnownSize = false;
    if (bColumns) {
      EXPECT_EQ(OpenStream(host.get(), &unsized), CTHOST_ERR_TRUNCATED);
      continue;
    }
    ASSERT_EQ(OpenStream(host.get(), &unsized), CTHOST_OK);
    CTHOST_INFO info{};
    ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
    EXPECT_EQ(info.cbFile, -1);
    EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_ERR_TRUNCATED) << int{byScan};
    EXPECT_STREQ(CtHostErrorMessage(host.get()), CtHostDescribeError(CTHOST_ERR_TRUNCATED));
    // One that learns its length at its end (pieces still arriving at the
    // open) says how short it is, as a file of known length does at the open.
    MEMSTREAM endKnown{&cut};
    endKnown.bKnownSize = false;
    endKnown.bSizeKnownAtEnd = true;
    ASSERT_EQ(OpenStream(host.get(), &endKnown), CTHOST_OK);
    EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_ERR_TRUNCATED) << int{byScan};
    // Copied, because the next open sets the host's message anew.
    const std::string sentence = CtHostErrorMessage(host.get());
    EXPECT_EQ(CtHostOpenMemory(host.get(), cut.data(), cut.size()), CTHOST_ERR_TRUNCATED);
    EXPECT_EQ(sentence, CtHostErrorMessage(host.get()));
  }
}

TEST(CtHostCallbacks, TopFirstBandsReadEachStoredLineOnce) {
  HOSTPTR host = MakeHost();
  for (int nBand : {1, 3, 0}) {
    const std::vector<uint8_t> file = MakeCtFile(6, 11, 15, 1);  // bottom line first
    MEMSTREAM stream{&file};
    ASSERT_EQ(OpenStream(host.get(), &stream), CTHOST_OK);
    CTHOST_IMPORT request{};
    request.nOrder = CTHOST_ORDER_TOP_FIRST;
    request.nBandRows = nBand;
    // Drops the header read at the open, so that the count covers image data only: 11 * 4 * 6 =
    // 264 bytes. A line read twice would raise it.
    stream.cbRead = 0;
    const COLLECTED got = CollectImport(host.get(), request);
    ASSERT_EQ(got.nCode, CTHOST_OK);
    EXPECT_EQ(got.rows, DecodeCtRows(file, 32));
    EXPECT_EQ(stream.cbRead, static_cast<int64_t>(file.size()) - 2048) << "band " << nBand;
  }
}

TEST(CtHostCallbacks, AStreamStoredByColumnsIsReadOnceNotSampleBySample) {
  HOSTPTR host = MakeHost();
  const std::vector<uint8_t> file = MakeCtFile(40, 30, 15, 4);
  for (bool bKnownSize : {true, false}) {
    MEMSTREAM stream{&file};
    stream.bKnownSize = bKnownSize;
    ASSERT_EQ(OpenStream(host.get(), &stream), CTHOST_OK);
    CTHOST_INFO info{};
    ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
    // Even a stream that gives no length has a known one after the open, which read it to the end.
    EXPECT_EQ(info.cbFile, static_cast<int64_t>(file.size()));
    const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
    ASSERT_EQ(got.nCode, CTHOST_OK);
    EXPECT_EQ(got.rows, DecodeCtRows(file, 32));
    // The image has 40 * 30 * 4 = 4800 samples; a read or seek for each would be far above these
    // limits.
    EXPECT_LE(stream.nReads, 4);
    EXPECT_LE(stream.nSeeks, 2);
  }
  // Cut short, it is found at the open.
  const std::vector<uint8_t> cut(file.begin(), file.end() - 1);
  MEMSTREAM unsized{&cut};
  unsized.bKnownSize = false;
  EXPECT_EQ(OpenStream(host.get(), &unsized), CTHOST_ERR_TRUNCATED);
}

struct STOPPER {
  int32_t nStopAt = 0;
  int nRows = 0;
};

int StopAtRow(void* pUser, int32_t, const uint8_t*, int32_t) {
  STOPPER* p = static_cast<STOPPER*>(pUser);
  // Counts the refused row too: with nStopAt 4 the fifth call returns 0 and leaves nRows at 5, so
  // a call after the refusal would show as a higher count.
  return ++p->nRows <= p->nStopAt ? 1 : 0;
}

TEST(CtHostCallbacks, ARowFunctionThatRefusesStopsTheImport) {
  HOSTPTR host = MakeHost();
  for (uint8_t byScan : {0, 1, 4, 5}) {
    const std::vector<uint8_t> file = MakeCtFile(6, 9, 8, byScan);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    for (int nOrder : {CTHOST_ORDER_ANY, CTHOST_ORDER_TOP_FIRST}) {
      for (int32_t nStopAt : {0, 4}) {
        CTHOST_IMPORT request{};
        request.nOrder = nOrder;
        request.nBandRows = 2;
        STOPPER stopper{nStopAt};
        EXPECT_EQ(CtHostImport(host.get(), &request, StopAtRow, &stopper), CTHOST_ERR_STOPPED);
        EXPECT_EQ(stopper.nRows, nStopAt + 1) << "no row after the refusal";
        EXPECT_STREQ(CtHostErrorMessage(host.get()), CtHostDescribeError(CTHOST_ERR_STOPPED));
      }
    }
    // And the file imports again afterwards.
    EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_OK);
  }
}

struct PROGRESSLOG {
  std::vector<int> percents;
  // Above 100, so by default no report cancels.
  int nCancelAt = 1000;
};

int LogProgress(void* pUser, int nPercent) {
  PROGRESSLOG* p = static_cast<PROGRESSLOG*>(pUser);
  p->percents.push_back(nPercent);
  return nPercent >= p->nCancelAt ? 0 : 1;
}

// The rise is strict: sorted, and no two neighbours equal. An empty log is ruled out first, since
// front() and back() need an element.
bool RisesFromZeroToHundred(const std::vector<int>& percents) {
  return !percents.empty() && percents.front() == 0 && percents.back() == 100 &&
         std::is_sorted(percents.begin(), percents.end()) &&
         std::adjacent_find(percents.begin(), percents.end()) == percents.end();
}

TEST(CtHostCallbacks, ProgressRunsOverTheWholeImportAndCancels) {
  HOSTPTR host = MakeHost();
  for (uint8_t byScan : {0, 1, 4}) {
    const std::vector<uint8_t> file = MakeCtFile(6, 40, 15, byScan);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    for (int nOrder : {CTHOST_ORDER_ANY, CTHOST_ORDER_TOP_FIRST}) {
      CTHOST_IMPORT request{};
      request.nOrder = nOrder;
      request.nBandRows = 7;
      PROGRESSLOG log;
      CtHostSetProgress(host.get(), LogProgress, &log);
      ASSERT_EQ(CollectImport(host.get(), request).nCode, CTHOST_OK);
      EXPECT_TRUE(RisesFromZeroToHundred(log.percents)) << int{byScan} << " order " << nOrder;

      PROGRESSLOG cancelling;
      cancelling.nCancelAt = 50;
      CtHostSetProgress(host.get(), LogProgress, &cancelling);
      const COLLECTED got = CollectImport(host.get(), request);
      EXPECT_EQ(got.nCode, CTHOST_ERR_ABORTED);
      // With 50 as the last entry, the host reported nothing more after the refusal; the check
      // also requires a report of exactly 50.
      EXPECT_EQ(cancelling.percents.back(), 50);
      EXPECT_LT(got.order.size(), 40u);
      EXPECT_STREQ(CtHostErrorMessage(host.get()), "the import or export was cancelled");
    }
    PROGRESSLOG atOnce;
    // Refuses the very first report. The second import below shows that no row is delivered before
    // it.
    atOnce.nCancelAt = 0;
    CtHostSetProgress(host.get(), LogProgress, &atOnce);
    EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).nCode, CTHOST_ERR_ABORTED);
    EXPECT_TRUE(CollectImport(host.get(), CTHOST_IMPORT{}).order.empty());
    // The host outlives atOnce, so the pointer is withdrawn before the next file is opened.
    CtHostSetProgress(host.get(), nullptr, nullptr);
  }
}

// One object serves as both row source and output. Rows and write calls count from 0, so -1
// matches neither.
struct EXPORTFAULTS {
  int32_t nRefuseRow = -1;
  int nRefuseWrite = -1;  // the write call that fails, counted from 0
  int nWrites = 0;
  std::vector<uint8_t> bytes;
};

int FaultyRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  EXPORTFAULTS* p = static_cast<EXPORTFAULTS*>(pUser);
  if (nRow == p->nRefuseRow) return 0;
  // Every byte of a row holds the row's number; 4 bytes per pixel fit the depth of 32 used below.
  std::memset(pPixels, nRow, static_cast<size_t>(nWidth) * 4);
  return 1;
}

int FaultyWrite(void* pUser, const void* pBytes, int64_t cbBytes) {
  EXPORTFAULTS* p = static_cast<EXPORTFAULTS*>(pUser);
  // Counts refused calls as well, so a refusal hits one call and not those after it.
  if (p->nWrites++ == p->nRefuseWrite) return 0;
  p->bytes.insert(p->bytes.end(), static_cast<const uint8_t*>(pBytes), static_cast<const uint8_t*>(pBytes) + cbBytes);
  return 1;
}

TEST(CtHostCallbacks, ExportRowsWritesAndProgress) {
  HOSTPTR host = MakeHost();
  CTHOST_EXPORT request{};
  request.nWidth = 5;
  request.nHeight = 30;
  request.nDepth = 32;
  struct {
    int32_t nRefuseRow;
    int nRefuseWrite;
    int nCode;
  } const kCases[] = {{-1, -1, CTHOST_OK},         {0, -1, CTHOST_ERR_STOPPED}, {29, -1, CTHOST_ERR_STOPPED},
                      {-1, 0, CTHOST_ERR_WRITE},  {-1, 5, CTHOST_ERR_WRITE}};
  for (const auto& test : kCases) {
    EXPORTFAULTS faults;
    faults.nRefuseRow = test.nRefuseRow;
    faults.nRefuseWrite = test.nRefuseWrite;
    EXPECT_EQ(CtHostExportStream(host.get(), &request, FaultyRow, &faults, FaultyWrite, &faults), test.nCode);
    if (test.nCode == CTHOST_OK) {
      // 5 pixels are padded to 6 for each of 4 separations: 30 * 4 * 6 = 720 bytes after the
      // header.
      EXPECT_EQ(faults.bytes.size(), 2048u + 30 * 4 * 6);
    } else if (test.nRefuseRow >= 0) {
      // Nothing of the refused row is written.
      EXPECT_EQ(faults.bytes.size(), 2048u + static_cast<size_t>(test.nRefuseRow) * 4 * 6);
    }
  }
  PROGRESSLOG log;
  CtHostSetProgress(host.get(), LogProgress, &log);
  EXPORTFAULTS none;
  // The same host, after four failed exports, must still complete one.
  ASSERT_EQ(CtHostExportStream(host.get(), &request, FaultyRow, &none, FaultyWrite, &none), CTHOST_OK);
  EXPECT_TRUE(RisesFromZeroToHundred(log.percents));
  PROGRESSLOG cancelling;
  cancelling.nCancelAt = 40;
  CtHostSetProgress(host.get(), LogProgress, &cancelling);
  EXPORTFAULTS cancelled;
  EXPECT_EQ(CtHostExportStream(host.get(), &request, FaultyRow, &cancelled, FaultyWrite, &cancelled),
            CTHOST_ERR_ABORTED);
  EXPECT_LT(cancelled.bytes.size(), 2048u + 30 * 4 * 6);
}

}  // namespace
