// The averaging reduce (CTHOST_SCALE_BOX) against an area average worked out
// here in floating point, for files stored by rows and by columns (there, of
// the filter's scaling to four times the size), every depth and sizes that
// divide and that do not.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/cthost/cthost_fixture.h"

namespace {

// The exact area average of rows, rounded half up.
ROWS AreaAverage(const ROWS& source, int32_t nWidth, int32_t nHeight) {
  ROWS out;
  out.nWidth = nWidth;
  out.nHeight = nHeight;
  out.nDepth = source.nDepth;
  const int nChannels = source.nDepth / 8;
  out.bytes.resize(out.RowBytes() * nHeight);
  // Source pixels per output pixel, usually not whole: 13 columns reduced to 4 give 3.25. A side
  // that grows gives less than 1, as 14 rows made into 20 give 0.7.
  const double dxScale = static_cast<double>(source.nWidth) / nWidth;
  const double dyScale = static_cast<double>(source.nHeight) / nHeight;
  for (int32_t y = 0; y < nHeight; ++y) {
    for (int32_t x = 0; x < nWidth; ++x) {
      for (int c = 0; c < nChannels; ++c) {
        double dSum = 0;
        for (int32_t sy = 0; sy < source.nHeight; ++sy) {
          // The part of source row sy that lies within output row y, from 0 to 1; a negative
          // overlap means they do not meet and becomes 0.
          const double dy = std::max(0.0, std::min(sy + 1.0, (y + 1) * dyScale) - std::max<double>(sy, y * dyScale));
          if (dy <= 0) continue;
          for (int32_t sx = 0; sx < source.nWidth; ++sx) {
            // The same across. With 13 columns reduced to 4, output column 1 covers 3.25 to 6.5:
            // 0.75 of column 3, all of 4 and 5, and half of 6, which add up to 3.25.
            const double dx = std::max(0.0, std::min(sx + 1.0, (x + 1) * dxScale) - std::max<double>(sx, x * dxScale));
            if (dx > 0) dSum += dx * dy * source.Row(sy)[sx * nChannels + c];
          }
        }
        // The weights of one output pixel add up to dxScale * dyScale, so dividing by that gives
        // the mean. The 1e-9 keeps a mean of exactly one half, summed a hair too low in floating
        // point, from being rounded down.
        out.bytes[out.RowBytes() * y + x * nChannels + c] =
            static_cast<uint8_t>(std::floor(dSum / (dxScale * dyScale) + 0.5 + 1e-9));
      }
    }
  }
  return out;
}

// The largest difference between two images of one size, in levels.
int LargestDifference(const ROWS& a, const ROWS& b) {
  // Two bytes differ by 255 at most, so 999 cannot be mistaken for a difference in levels, and
  // images of unlike size fail any comparison with 0.
  if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.bytes.size() != b.bytes.size()) return 999;
  int nLargest = 0;
  for (size_t i = 0; i < a.bytes.size(); ++i) nLargest = std::max(nLargest, std::abs(a.bytes[i] - b.bytes[i]));
  return nLargest;
}

struct REDUCECASE {
  int nPixelsPerLine, nLines;
  uint8_t byMask;
  int32_t nWidth, nHeight;  // asked for
};

// Each case runs over all eight scan directions and is checked four ways: rows asked for from the
// top, rows in the file's order, the floating-point average, and an import straight into a buffer.
TEST(Reduce, AveragesTheAreaEachPixelCovers) {
  const REDUCECASE cases[] = {
      {12, 8, 15, 3, 2},    // divides both ways
      {13, 9, 15, 4, 3},    // divides neither way, odd width
      {10, 10, 8, 3, 7},    // grey
      {9, 14, 14, 5, 20},   // shrinks across, grows down
      {17, 5, 1, 1, 1},     // one pixel
  };
  for (const REDUCECASE& c : cases) {
    for (uint8_t byScan = 0; byScan < 8; ++byScan) {
      const std::vector<uint8_t> file = MakeCtFile(c.nPixelsPerLine, c.nLines, c.byMask, byScan);
      for (int nDepth : {8, 24, 32}) {
        // Only the grey file is read at depth 8 here; it is also read at 24 and 32, like the
        // colour ones.
        if (nDepth == 8 && c.byMask != 8) continue;  // the luma is checked below
        HOSTPTR pHost = MakeHost();
        ASSERT_EQ(CtHostOpenMemory(pHost.get(), file.data(), file.size()), CTHOST_OK);
        ASSERT_EQ(CtHostSetScaleFilter(pHost.get(), CTHOST_SCALE_BOX), CTHOST_OK);
        CTHOST_IMPORT request{};
        request.nDepth = nDepth;
        request.nScaleWidth = c.nWidth;
        request.nScaleHeight = c.nHeight;
        // By columns, the average is of the filter's scaling to four times the size.
        ROWS whole = DecodeCtRows(file, nDepth);
        // Bit 4 of the scan direction marks a file stored by columns. Its reference comes from a
        // second host on which no filter is set, at four times the asked size but never more than
        // the file has: 17 by 5 made into one pixel is averaged from 4 by 4 pixels.
        if ((byScan & 4) != 0) {
          HOSTPTR pNearest = MakeHost();
          ASSERT_EQ(CtHostOpenMemory(pNearest.get(), file.data(), file.size()), CTHOST_OK);
          CTHOST_IMPORT supersampled = request;
          supersampled.nScaleWidth = std::min(whole.nWidth, 4 * c.nWidth);
          supersampled.nScaleHeight = std::min(whole.nHeight, 4 * c.nHeight);
          supersampled.nOrder = CTHOST_ORDER_TOP_FIRST;
          whole = CollectImport(pNearest.get(), supersampled).rows;
        }
        const std::string what = std::to_string(c.nPixelsPerLine) + "x" + std::to_string(c.nLines) +
                                 " scan " + std::to_string(byScan) + " depth " + std::to_string(nDepth);
        // From the top when asked; in the file's order otherwise.
        CTHOST_IMPORT topFirst = request;
        topFirst.nOrder = CTHOST_ORDER_TOP_FIRST;
        const COLLECTED top = CollectImport(pHost.get(), topFirst);
        ASSERT_EQ(top.nCode, CTHOST_OK) << what << ": " << CtHostErrorMessage(pHost.get());
        // The order holds the row numbers as they were delivered, so this checks the sequence of
        // the calls and not just the finished image.
        for (int32_t y = 0; y < c.nHeight; ++y) ASSERT_EQ(top.order[y], y) << what;
        const COLLECTED got = CollectImport(pHost.get(), request);
        ASSERT_EQ(got.nCode, CTHOST_OK) << what << ": " << CtHostErrorMessage(pHost.get());
        EXPECT_EQ(got.rows, top.rows) << what;
        // A difference of 0 leaves no room for rounding: the library must round halves up just as
        // AreaAverage does.
        EXPECT_EQ(LargestDifference(got.rows, AreaAverage(whole, c.nWidth, c.nHeight)), 0) << what;
        // Into a buffer, the same rows.
        std::vector<uint8_t> buffer(got.rows.bytes.size());
        // The stride equals the row's bytes, so the buffer has no gaps and can be compared whole
        // with the collected rows.
        ASSERT_EQ(CtHostImportToBuffer(pHost.get(), &request, buffer.data(),
                                       static_cast<ptrdiff_t>(got.rows.RowBytes())),
                  CTHOST_OK);
        EXPECT_EQ(buffer, got.rows.bytes) << what;
      }
    }
  }
}

// The luma is taken and rounded for each pixel first, then averaged; the other order can give
// another level. Blue 5 beside blue 3 has lumas 1 and 0, which average to 1, while their mean
// colour, blue 4, has luma 0.
TEST(Reduce, LumaOfAColourFileIsTheAverageOfItsGrey) {
  const std::vector<uint8_t> file = MakeCtFile(11, 7, 15);
  HOSTPTR pHost = MakeHost();
  ASSERT_EQ(CtHostOpenMemory(pHost.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT whole{};
  whole.nDepth = 8;
  // Read at full size, before the box filter is set, so that these rows are the unreduced grey to
  // average from.
  const COLLECTED grey = CollectImport(pHost.get(), whole);
  ASSERT_EQ(grey.nCode, CTHOST_OK);
  ASSERT_EQ(CtHostSetScaleFilter(pHost.get(), CTHOST_SCALE_BOX), CTHOST_OK);
  CTHOST_IMPORT request = whole;
  request.nScaleWidth = 4;
  request.nScaleHeight = 3;
  const COLLECTED got = CollectImport(pHost.get(), request);
  ASSERT_EQ(got.nCode, CTHOST_OK);
  EXPECT_EQ(LargestDifference(got.rows, AreaAverage(grey.rows, 4, 3)), 0);
}

// The width doubles from 5 to 10 and the height stays 4, so there is no area to average: the host
// set to the box filter must give the same bytes as the one left as it was made.
TEST(Reduce, ASizeThatDoesNotShrinkIsTheFiltersScaling) {
  const std::vector<uint8_t> file = MakeCtFile(5, 4, 15);
  CTHOST_IMPORT request{};
  request.nScaleWidth = 10;
  request.nScaleHeight = 4;
  HOSTPTR pNearest = MakeHost();
  HOSTPTR pBox = MakeHost();
  ASSERT_EQ(CtHostOpenMemory(pNearest.get(), file.data(), file.size()), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(pBox.get(), file.data(), file.size()), CTHOST_OK);
  ASSERT_EQ(CtHostSetScaleFilter(pBox.get(), CTHOST_SCALE_BOX), CTHOST_OK);
  const COLLECTED nearest = CollectImport(pNearest.get(), request);
  const COLLECTED box = CollectImport(pBox.get(), request);
  ASSERT_EQ(nearest.nCode, CTHOST_OK);
  EXPECT_EQ(LargestDifference(box.rows, nearest.rows), 0);
}

TEST(Reduce, StopsCancelsAndRefusesAnUnknownFilter) {
  const std::vector<uint8_t> file = MakeCtFile(40, 30, 15);
  HOSTPTR pHost = MakeHost();
  ASSERT_EQ(CtHostOpenMemory(pHost.get(), file.data(), file.size()), CTHOST_OK);
  EXPECT_EQ(CtHostSetScaleFilter(pHost.get(), 2), CTHOST_ERR_ARGUMENT);
  ASSERT_EQ(CtHostSetScaleFilter(pHost.get(), CTHOST_SCALE_BOX), CTHOST_OK);
  CTHOST_IMPORT request{};
  request.nScaleWidth = 8;
  request.nScaleHeight = 6;
  int nRows = 0;
  // Takes the first row and refuses the second. The count includes the refused call, so exactly 2
  // shows that no row was offered after the refusal. A lambda without captures can serve as a
  // plain function pointer, so the count travels through pUser.
  auto stopAtTwo = [](void* pUser, int32_t, const uint8_t*, int32_t) {
    return ++*static_cast<int*>(pUser) < 2 ? 1 : 0;
  };
  EXPECT_EQ(CtHostImport(pHost.get(), &request, stopAtTwo, &nRows), CTHOST_ERR_STOPPED);
  EXPECT_EQ(nRows, 2);
  // The progress function is set only after the first import, which must end by the refused row
  // alone. Here every row is taken, so the stop can come only from the progress function, and it
  // has its own code, CTHOST_ERR_ABORTED.
  auto cancelAtHalf = [](void*, int nPercent) { return nPercent < 50 ? 1 : 0; };
  CtHostSetProgress(pHost.get(), cancelAtHalf, nullptr);
  auto keep = [](void*, int32_t, const uint8_t*, int32_t) { return 1; };
  EXPECT_EQ(CtHostImport(pHost.get(), &request, keep, nullptr), CTHOST_ERR_ABORTED);
}

}  // namespace
