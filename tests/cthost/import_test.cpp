// Import through the C interface: every depth, layout, region, scale, band
// and order against the reference decoder.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cthost/cthost_fixture.h"

namespace {

// Checks imports through the C interface against rows that DecodeCtRows decodes straight from the
// same file bytes. A test builds a file in memory, opens it on its handle, fills in a zeroed
// CTHOST_IMPORT and lets CollectImport or ImportThroughBuffer gather the rows. Those are compared
// with the reference, cropped for a region or enlarged by ScaleUp for a scale. Where there is no
// reference, as for a shrink, the ways of importing are compared with one another. The refusal
// tests look at error codes instead of rows. A file must be open on the handle before an import,
// and its byte vector stays alive until the imports are done.
struct LAYOUT {
  int nPixelsPerLine;
  int nLines;
  uint8_t byMask;
  uint8_t byScan;
};

// Odd and even widths, grey, three and four separations, all eight scan directions.
std::vector<LAYOUT> Layouts() {
  std::vector<LAYOUT> layouts;
  for (uint8_t byScan = 0; byScan < 8; ++byScan) {
    // Mask 8 has one bit set, 15 four and 7 three, which gives the number of separations. No shape
    // is square, so a scan direction that mixes up width and height shows as a wrong size. Three
    // shapes in eight directions make 24 layouts.
    layouts.push_back({7, 5, 8, byScan});
    layouts.push_back({6, 9, 15, byScan});
    layouts.push_back({5, 4, 7, byScan});
  }
  return layouts;
}

std::string Describe(const LAYOUT& layout, int nDepth) {
  // std::to_string promotes the uint8_t fields to int, so they print as numbers and not as
  // characters.
  return "layout " + std::to_string(layout.nPixelsPerLine) + "x" + std::to_string(layout.nLines) +
         " mask " + std::to_string(layout.byMask) + " scan " + std::to_string(layout.byScan) +
         " depth " + std::to_string(nDepth);
}

// The rows must be numbered 0, 1, 2 and so on in the order they arrived: {0, 2, 1} fails at index
// 1. An empty order passes, so the callers check the rows as well.
bool IsTopFirst(const std::vector<int32_t>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != static_cast<int32_t>(i)) return false;
  }
  return true;
}

// Sorts a copy, so the order of arrival does not matter: {2, 0, 1} passes for height 3, {0, 0, 2}
// fails at index 1. The size is compared before the loop, which keeps the indexing in range.
bool EachRowOnce(const std::vector<int32_t>& order, int32_t nHeight) {
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.size() != static_cast<size_t>(nHeight)) return false;
  for (int32_t i = 0; i < nHeight; ++i) {
    if (sorted[static_cast<size_t>(i)] != i) return false;
  }
  return true;
}

TEST(CtHostImport, WholeImageAtEveryDepthInEitherOrder) {
  HOSTPTR host = MakeHost();
  for (const LAYOUT& layout : Layouts()) {
    const std::vector<uint8_t> file = MakeCtFile(layout.nPixelsPerLine, layout.nLines, layout.byMask, layout.byScan);
    // The one handle is used for all layouts: each open follows the last without a CtHostCloseFile
    // between them.
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK) << CtHostErrorMessage(host.get());
    for (int nDepth : {8, 24, 32}) {
      if (nDepth == 32 && layout.byMask == 8) continue;  // checked below, grey as ink
      for (int nOrder : {CTHOST_ORDER_ANY, CTHOST_ORDER_TOP_FIRST}) {
        CTHOST_IMPORT request{};
        request.nDepth = nDepth;
        request.nOrder = nOrder;
        const COLLECTED got = CollectImport(host.get(), request);
        ASSERT_EQ(got.nCode, CTHOST_OK) << Describe(layout, nDepth) << ": " << CtHostErrorMessage(host.get());
        EXPECT_EQ(got.rows, DecodeCtRows(file, nDepth)) << Describe(layout, nDepth);
        // Without a requested order the rows may arrive in any sequence, so only completeness is
        // checked here; a top-first request must also count up from 0.
        EXPECT_TRUE(EachRowOnce(got.order, got.rows.nHeight)) << Describe(layout, nDepth);
        if (nOrder == CTHOST_ORDER_TOP_FIRST) {
          EXPECT_TRUE(IsTopFirst(got.order)) << Describe(layout, nDepth);
        }
      }
    }
  }
}

TEST(CtHostImport, ZeroedRequestIsTheFilesOwnDepth) {
  HOSTPTR host = MakeHost();
  for (uint8_t byMask : {8, 15}) {
    const std::vector<uint8_t> file = MakeCtFile(4, 3, byMask);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
    ASSERT_EQ(got.nCode, CTHOST_OK);
    // The depth is checked before it is used to decode the reference. Otherwise a wrong depth
    // would be compared with a reference decoded at that same wrong depth, and could pass.
    EXPECT_EQ(got.rows.nDepth, byMask == 8 ? 8 : 32);
    EXPECT_EQ(got.rows, DecodeCtRows(file, got.rows.nDepth));
  }
}

TEST(CtHostImport, GreyFileAsInkHasBlackAlone) {
  HOSTPTR host = MakeHost();
  const std::vector<uint8_t> file = MakeCtFile(5, 3, 8);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT request{};
  request.nDepth = 32;
  const COLLECTED got = CollectImport(host.get(), request);
  ASSERT_EQ(got.nCode, CTHOST_OK);
  const ROWS grey = DecodeCtRows(file, 8);
  // Pixel i of the grey rows is bytes 4 * i to 4 * i + 3 of the 32-bit rows, which holds because
  // ROWS keeps rows without padding. Ink is the complement of the level: grey 200 must come back
  // as 55 in the fourth byte.
  for (size_t i = 0; i < grey.bytes.size(); ++i) {
    EXPECT_EQ(got.rows.bytes[4 * i + 3], 255 - grey.bytes[i]);
    EXPECT_EQ(got.rows.bytes[4 * i], 0);
  }
}


// Repeats each source pixel nFactor times across and down. With factor 2, output columns 0 and 1
// come from source column 0, and columns 2 and 3 from column 1; rows work the same way. Pixels are
// appended in reading order without padding, as the comparison of ROWS needs.
ROWS ScaleUp(const ROWS& rows, int nFactor) {
  ROWS scaled;
  scaled.nWidth = rows.nWidth * nFactor;
  scaled.nHeight = rows.nHeight * nFactor;
  scaled.nDepth = rows.nDepth;
  const size_t cbPixel = static_cast<size_t>(rows.nDepth / 8);
  for (int32_t y = 0; y < scaled.nHeight; ++y) {
    for (int32_t x = 0; x < scaled.nWidth; ++x) {
      const uint8_t* p = rows.Row(y / nFactor) + cbPixel * static_cast<size_t>(x / nFactor);
      scaled.bytes.insert(scaled.bytes.end(), p, p + cbPixel);
    }
  }
  return scaled;
}

// Into a buffer whose rows lie cbStride apart (negative: bottom row first in
// memory), with guard bytes around and between them; the rows read back.
int ImportThroughBuffer(CTHOST* pHost, const CTHOST_IMPORT& request, ptrdiff_t cbExtra, bool bUpsideDown,
                        ROWS* pRows, bool* pbGuardsKept) {
  int32_t nDepth = 0;
  ROWS& rows = *pRows;
  int nCode = CtHostImportSize(pHost, &request, &rows.nWidth, &rows.nHeight, &nDepth);
  // A failed size query returns before the row bytes or *pbGuardsKept are set, so callers must
  // check the code first. A failed import, in contrast, still goes through the guard check and
  // returns its code at the end.
  if (nCode != CTHOST_OK) return nCode;
  rows.nDepth = nDepth;
  // The distance between rows in memory. A row of 5 pixels at 32 bits with cbExtra 3 gives 20 + 3
  // = 23 bytes. cbExtra must not be negative, or rows would overlap.
  const ptrdiff_t cbPitch = static_cast<ptrdiff_t>(rows.RowBytes()) + cbExtra;
  // The extra 64 bytes are 32 guard bytes at either end. Everything starts as 0xA5, so a stray
  // write shows unless it happens to store that same value.
  std::vector<uint8_t> buffer(static_cast<size_t>(cbPitch) * rows.nHeight + 64, 0xA5);
  // Points at image row 0, which upside down is the last slot in memory. With 4 rows of 20 bytes
  // it starts at 32 + 60 = 92, and stepping by -20 puts row 3 at offset 32, just after the front
  // guard.
  uint8_t* pFirst = buffer.data() + 32 + (bUpsideDown ? cbPitch * (rows.nHeight - 1) : 0);
  nCode = CtHostImportToBuffer(pHost, &request, pFirst, bUpsideDown ? -cbPitch : cbPitch);
  rows.bytes.clear();
  *pbGuardsKept = true;
  for (int32_t y = 0; y < rows.nHeight; ++y) {
    const uint8_t* pRow = pFirst + (bUpsideDown ? -cbPitch : cbPitch) * y;
    rows.bytes.insert(rows.bytes.end(), pRow, pRow + rows.RowBytes());
    // Checks the gap behind each row, including the last one; with cbExtra 0 there is no gap and
    // the loop does nothing.
    for (ptrdiff_t i = 0; i < cbExtra; ++i) *pbGuardsKept &= pRow[static_cast<ptrdiff_t>(rows.RowBytes()) + i] == 0xA5;
  }
  for (int i = 0; i < 32; ++i) *pbGuardsKept &= buffer[static_cast<size_t>(i)] == 0xA5 && buffer[buffer.size() - 1 - i] == 0xA5;
  return nCode;
}

TEST(CtHostImport, RegionsInEveryOrderAndBand) {
  // Bounds are inclusive, so {1, 1, 3, 2} is 3 x 2 pixels. The smallest image is 5 x 4, or 4 x 5
  // with its axes exchanged, and each region still overlaps it. A new, smaller layout would have
  // to keep that true.
  struct {
    int32_t nLeft, nTop, nRight, nBottom;
  } const kRegions[] = {
      {0, 0, 0, 0},      // the top-left pixel alone
      {1, 1, 3, 2},      // inside
      {-5, -5, 100, 100},  // clipped to the whole image
      {0, 2, 100, 2},    // one row
      {2, 0, 2, 100},    // one column
      {2, 3, 2, 3},      // one pixel inside
  };
  HOSTPTR host = MakeHost();
  for (const LAYOUT& layout : Layouts()) {
    const std::vector<uint8_t> file = MakeCtFile(layout.nPixelsPerLine, layout.nLines, layout.byMask, layout.byScan);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    for (int nDepth : {8, 24, 32}) {
      const ROWS whole = DecodeCtRows(file, nDepth);
      for (const auto& region : kRegions) {
        // The reference is clipped here by hand: on a 7 x 5 image, {-5, -5, 100, 100} becomes
        // columns 0 to 6 and rows 0 to 4. The request below keeps the unclipped numbers, so the
        // library has to do its own clipping.
        const int32_t nRight = std::min(region.nRight, whole.nWidth - 1);
        const int32_t nBottom = std::min(region.nBottom, whole.nHeight - 1);
        const ROWS expected = CropRows(whole, std::max(region.nLeft, 0), std::max(region.nTop, 0), nRight, nBottom);
        CTHOST_IMPORT request{};
        request.nDepth = nDepth;
        request.bRegion = 1;
        request.nLeft = region.nLeft;
        request.nTop = region.nTop;
        request.nRight = region.nRight;
        request.nBottom = region.nBottom;
        for (int nOrder : {CTHOST_ORDER_ANY, CTHOST_ORDER_TOP_FIRST}) {
          for (int nBand : {0, 1, 2, 1000}) {
            // Band sizes are varied for top-first order only, which leaves 1 + 4 = 5 requests per
            // region. The band of 1000 is larger than any of these images.
            if (nOrder == CTHOST_ORDER_ANY && nBand != 0) continue;
            request.nOrder = nOrder;
            request.nBandRows = nBand;
            const std::string what = Describe(layout, nDepth) + " region " + std::to_string(region.nLeft) + "," +
                                     std::to_string(region.nTop) + " order " + std::to_string(nOrder) + " band " +
                                     std::to_string(nBand);
            const COLLECTED got = CollectImport(host.get(), request);
            ASSERT_EQ(got.nCode, CTHOST_OK) << what << ": " << CtHostErrorMessage(host.get());
            EXPECT_EQ(got.rows, expected) << what;
            EXPECT_TRUE(EachRowOnce(got.order, expected.nHeight)) << what;
            if (nOrder == CTHOST_ORDER_TOP_FIRST) {
              EXPECT_TRUE(IsTopFirst(got.order)) << what;
            }
          }
        }
        ROWS buffered;
        bool bGuardsKept = false;
        // The request still carries the last values of the loops, top first with a band of 1000.
        // The gap of 3 bytes makes the stride wider than a row.
        ASSERT_EQ(ImportThroughBuffer(host.get(), request, 3, false, &buffered, &bGuardsKept), CTHOST_OK);
        EXPECT_EQ(buffered, expected) << Describe(layout, nDepth);
        EXPECT_TRUE(bGuardsKept);
      }
    }
  }
}

TEST(CtHostImport, RegionOutsideTheImageIsRefused) {
  HOSTPTR host = MakeHost();
  const std::vector<uint8_t> file = MakeCtFile(5, 4, 15);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  // On the 5 x 4 image the last column is 4 and the last row 3. The first two regions start just
  // past them, the third ends left of column 0, and the last two have their edges in reverse
  // order. All five get the same error.
  struct {
    int32_t nLeft, nTop, nRight, nBottom;
  } const kOutside[] = {{5, 0, 9, 3}, {0, 4, 4, 9}, {-3, 0, -1, 3}, {3, 2, 2, 3}, {0, 3, 4, 2}};
  for (const auto& region : kOutside) {
    CTHOST_IMPORT request{};
    request.bRegion = 1;
    request.nLeft = region.nLeft;
    request.nTop = region.nTop;
    request.nRight = region.nRight;
    request.nBottom = region.nBottom;
    EXPECT_EQ(CollectImport(host.get(), request).nCode, CTHOST_ERR_REGION);
    EXPECT_NE(std::string(CtHostErrorMessage(host.get())).find("outside the 5 x 4 image"), std::string::npos)
        << CtHostErrorMessage(host.get());
  }
}

TEST(CtHostImport, ScaledWholeImageInEveryOrderAndIntoABuffer) {
  HOSTPTR host = MakeHost();
  for (const LAYOUT& layout : Layouts()) {
    const std::vector<uint8_t> file = MakeCtFile(layout.nPixelsPerLine, layout.nLines, layout.byMask, layout.byScan);
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    for (int nDepth : {8, 24, 32}) {
      const ROWS whole = DecodeCtRows(file, nDepth);
      // Enlargements by whole factors are unambiguous; a shrink must agree
      // between the orders and the buffer.
      struct {
        int32_t nWidth, nHeight;
        const ROWS* pExpected;
      } const kSizes[] = {{whole.nWidth, whole.nHeight, &whole}, {whole.nWidth * 2, whole.nHeight * 2, nullptr},
                          {whole.nWidth * 3, whole.nHeight * 3, nullptr}, {2, 3, nullptr}, {1, 1, nullptr}};
      for (const auto& size : kSizes) {
        // Integer division gives 0 for the 2 x 3 and 1 x 1 sizes, because no image here is
        // narrower than 4 pixels. They then fail the whole-factor test and are not compared with
        // ScaleUp.
        const int nFactor = size.nWidth / whole.nWidth;
        const bool bWholeFactor = size.nWidth == whole.nWidth * nFactor && size.nHeight == whole.nHeight * nFactor && nFactor >= 1;
        CTHOST_IMPORT request{};
        request.nDepth = nDepth;
        request.nScaleWidth = size.nWidth;
        request.nScaleHeight = size.nHeight;
        // These rows become the yardstick for the top-first and buffer imports below, which is the
        // only check on the content of a shrink.
        const COLLECTED any = CollectImport(host.get(), request);
        ASSERT_EQ(any.nCode, CTHOST_OK) << Describe(layout, nDepth) << ": " << CtHostErrorMessage(host.get());
        EXPECT_EQ(any.rows.nWidth, size.nWidth);
        EXPECT_EQ(any.rows.nHeight, size.nHeight);
        if (bWholeFactor) {
          EXPECT_EQ(any.rows, ScaleUp(whole, nFactor)) << Describe(layout, nDepth) << " x" << nFactor;
        }
        request.nOrder = CTHOST_ORDER_TOP_FIRST;
        const COLLECTED top = CollectImport(host.get(), request);
        ASSERT_EQ(top.nCode, CTHOST_OK);
        EXPECT_EQ(top.rows, any.rows) << Describe(layout, nDepth);
        EXPECT_TRUE(IsTopFirst(top.order));
        ROWS buffered;
        bool bGuardsKept = false;
        // Covers the negative stride, with rows packed tightly, so only the 32 guard bytes at each
        // end can show a stray write.
        ASSERT_EQ(ImportThroughBuffer(host.get(), request, 0, true, &buffered, &bGuardsKept), CTHOST_OK);
        EXPECT_EQ(buffered, any.rows) << Describe(layout, nDepth);
        EXPECT_TRUE(bGuardsKept);
      }
    }
  }
}

TEST(CtHostImport, RequestsThatAreNotValid) {
  HOSTPTR host = MakeHost();
  const std::vector<uint8_t> file = MakeCtFile(5, 4, 15);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  // Every case starts again from a zeroed request, so the fields its lambda sets are the sole
  // reason for the refusal.
  const auto Try = [&](auto change) {
    CTHOST_IMPORT request{};
    change(&request);
    return CollectImport(host.get(), request).nCode;
  };
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) { p->nDepth = 16; }), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) { p->nOrder = 2; }), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) { p->nBandRows = -1; }), CTHOST_ERR_ARGUMENT);
  // A scale needs both sides: a width of 3 with the height left at 0 is refused.
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) { p->nScaleWidth = 3; }), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) { p->nScaleWidth = -3; p->nScaleHeight = 2; }), CTHOST_ERR_ARGUMENT);
  // A scale and a region cannot be combined, even though each is valid alone.
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) {
              p->nScaleWidth = 3;
              p->nScaleHeight = 3;
              p->bRegion = 1;
            }),
            CTHOST_ERR_ARGUMENT);
  // Both sides are positive, so the request is well formed, but a row of 2^30 pixels at 4 bytes
  // each takes 2^32 bytes, more than an int32_t can count.
  EXPECT_EQ(Try([](CTHOST_IMPORT* p) { p->nScaleWidth = 1 << 30; p->nScaleHeight = 1; }), CTHOST_ERR_UNSUPPORTED);
  EXPECT_EQ(CtHostImport(host.get(), nullptr, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  CTHOST_IMPORT request{};
  uint8_t buffer[64] = {};
  EXPECT_EQ(CtHostImportToBuffer(host.get(), &request, buffer, 19), CTHOST_ERR_ARGUMENT);  // rows of 20 bytes
  // The size of the stride is what counts, not its sign: 19 bytes either way would make rows of 20
  // bytes overlap.
  EXPECT_EQ(CtHostImportToBuffer(host.get(), &request, buffer, -19), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostImportToBuffer(host.get(), &request, nullptr, 20), CTHOST_ERR_ARGUMENT);
  // The file stays usable after every refusal.
  EXPECT_EQ(CollectImport(host.get(), request).nCode, CTHOST_OK);
}

TEST(CtHostImport, AScaledResultTooLargeToHoldIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports an allocation it cannot serve instead of failing it";
#endif
  HOSTPTR host = MakeHost();
  // Lines reversed: the filter delivers bottom first, so rows from the top
  // of a scaled import must be held.
  const std::vector<uint8_t> file = MakeCtFile(5, 4, 15, 1);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT request{};
  // A row takes 2^28 * 4 = 2^30 bytes, which still fits an int32_t, unlike the width refused as
  // unsupported above. Only the whole image, 2^30 such rows or 2^60 bytes, is too much to hold.
  request.nScaleWidth = 1 << 28;
  request.nScaleHeight = 1 << 30;
  request.nOrder = CTHOST_ORDER_TOP_FIRST;
  const CTHOST_ROWPROC pfnNever = [](void*, int32_t, const uint8_t*, int32_t) { return 0; };
  EXPECT_EQ(CtHostImport(host.get(), &request, pfnNever, nullptr), CTHOST_ERR_NOMEM_HOST);
}

}  // namespace
