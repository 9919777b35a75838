// The pipe between the loader's writes and its import thread, on its own:
// bytes arrive in order whatever the pieces, seeks go forward only, the end
// and the size come with the writer's end, and neither side is left waiting
// when the other stops.
#include "plugins/gdk-pixbuf/piece_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t cbBytes) {
  std::vector<uint8_t> bytes(cbBytes);
  for (size_t i = 0; i < cbBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  return bytes;
}

void PutInPieces(PIECEPIPE* pPipe, const std::vector<uint8_t>& bytes, size_t cbPiece) {
  for (size_t i = 0; i < bytes.size(); i += cbPiece) {
    PutPieceBytes(pPipe, bytes.data() + i, std::min(cbPiece, bytes.size() - i));
  }
}

TEST(PiecePipe, CarriesTheBytesInOrderAndSkipsForward) {
  // Far more than the ring holds, so both sides wait for each other in turn.
  const std::vector<uint8_t> file = Pattern(3 << 20);
  PIECEPIPE* pPipe = CreatePiecePipe(64 * 1024);
  ASSERT_NE(pPipe, nullptr);
  std::thread writer([&] {
    PutInPieces(pPipe, file, 7777);
    EndPiecePipe(pPipe);
  });
  const CTHOST_STREAM stream = PiecePipeStream(pPipe);
  EXPECT_EQ(stream.pfnSize(stream.pUser), -1);  // the writer cannot be done yet
  std::vector<uint8_t> line(5000);
  int64_t nPosition = 0;
  for (int nLine = 0; nPosition < static_cast<int64_t>(file.size()); ++nLine) {
    if (nLine % 20 == 19) {
      nPosition += 100000;  // a line skipped, as a scaled import skips them
      ASSERT_EQ(stream.pfnSeek(stream.pUser, nPosition), 1);
    }
    int64_t cbRead = 0;
    while (cbRead < static_cast<int64_t>(line.size())) {
      const int64_t cb = stream.pfnRead(stream.pUser, line.data() + cbRead, line.size() - cbRead);
      ASSERT_GE(cb, 0);
      if (cb == 0) break;
      cbRead += cb;
    }
    const int64_t cbLeft = std::max<int64_t>(0, static_cast<int64_t>(file.size()) - nPosition);
    ASSERT_EQ(cbRead, std::min<int64_t>(cbLeft, line.size())) << "at " << nPosition;
    ASSERT_TRUE(std::equal(line.begin(), line.begin() + cbRead, file.begin() + nPosition)) << "at " << nPosition;
    nPosition += cbRead;
    if (nLine == 0) {
      EXPECT_EQ(stream.pfnSeek(stream.pUser, 0), 0);  // back: those bytes are gone
    }
  }
  EXPECT_EQ(stream.pfnRead(stream.pUser, line.data(), 1), 0);
  EXPECT_EQ(stream.pfnSize(stream.pUser), static_cast<int64_t>(file.size()));
  writer.join();
  FreePiecePipe(pPipe);
}

TEST(PiecePipe, NeitherSideWaitsOnceTheOtherHasStopped) {
  const std::vector<uint8_t> file = Pattern(1 << 20);
  // The reader stops early: the writer, with far more to put than the ring
  // holds, drops the rest instead of waiting for room.
  PIECEPIPE* pPipe = CreatePiecePipe(16 * 1024);
  ASSERT_NE(pPipe, nullptr);
  std::thread writer([&] { PutInPieces(pPipe, file, 4096); });
  const CTHOST_STREAM stream = PiecePipeStream(pPipe);
  uint8_t byFirst = 0;
  ASSERT_EQ(stream.pfnRead(stream.pUser, &byFirst, 1), 1);
  EXPECT_EQ(byFirst, file[0]);
  StopReadingPiecePipe(pPipe);
  writer.join();
  FreePiecePipe(pPipe);

  // The writer ends early: a reader waiting for more, or skipping past the
  // end, comes to the end.
  pPipe = CreatePiecePipe(16 * 1024);
  ASSERT_NE(pPipe, nullptr);
  const CTHOST_STREAM cut = PiecePipeStream(pPipe);
  std::thread reader([&] {
    std::vector<uint8_t> all(file.size());
    int64_t cbRead = 0;
    for (int64_t cb = 1; cb > 0; cbRead += cb) cb = cut.pfnRead(cut.pUser, all.data() + cbRead, 2000);
    EXPECT_EQ(cbRead, 5000);
    EXPECT_EQ(cut.pfnSeek(cut.pUser, 9000), 1);
    EXPECT_EQ(cut.pfnRead(cut.pUser, all.data(), 10), 0);
  });
  PutPieceBytes(pPipe, file.data(), 5000);
  EndPiecePipe(pPipe);
  reader.join();
  EXPECT_EQ(cut.pfnSize(cut.pUser), 5000);
  FreePiecePipe(pPipe);
}

}  // namespace
