// Row-order import through FilterEntry: what is read, what is delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_memory.h"
#include "tests/support/ink_model.h"

namespace {

// Left at its defaults it asks for the whole image, unscaled, at the depth already in the block.
struct REQUEST {
  int nDepth = 0;  // 0: the depth the open reported
  RECT rc{};
  uint32_t dwFlags = 0;
};

// A host that opened the file; every record from the import on is fresh.
std::unique_ptr<FakeHost> OpenHost(const CTFILESPEC& spec) {
  auto pHost = std::make_unique<FakeHost>();
  pHost->input = BuildCtFile(spec);
  EXPECT_EQ(pHost->Run(FLTCMD_OPEN), 1);
  // Drops the seeks and reads of the open, so that the offsets and sizes checked later are those
  // of the import alone.
  pHost->calls.clear();
  pHost->readFault = {};  // counts from the import's first read
  return pHost;
}

int Import(FakeHost* pHost, const REQUEST& request) {
  // Has to follow the open, which puts its own depth in the block.
  if (request.nDepth != 0) pHost->block.nBitsPerPixel = request.nDepth;
  pHost->block.rcRegion = request.rc;
  // Or-ed in, so that flags the block already carries survive.
  pHost->block.dwFlags |= request.dwFlags;
  return pHost->Run(FLTCMD_IMPORT);
}

// The model has to expect the bytes the builder stored, so the spec's own function goes first and
// the pattern stands in when none is set.
uint8_t SampleOf(const CTFILESPEC& spec, int nLine, int s, int p) {
  return spec.sample ? spec.sample(nLine, s, p) : PatternSample(nLine, s, p);
}

// The host bytes of the pixel at position p of stored line L, by the ink model.
std::vector<uint8_t> ModelPixel(const CTFILESPEC& spec, int nDepth, int nLine, int p) {
  // -1 marks an absent separation. The index s advances for present ones alone, because the file
  // leaves no gap for the others: mask 5 makes bit 0 separation 0 and bit 2 separation 1.
  std::array<int, 4> anStored = {-1, -1, -1, -1};
  int s = 0;
  for (int nBit = 0; nBit < 4; ++nBit) {
    if ((spec.bySeparationMask >> nBit) & 1) anStored[nBit] = SampleOf(spec, nLine, s++, p);
  }
  return ModelHostPixel(anStored, nDepth);
}

// Expected row bytes: image pixels x of image line y, by the scan direction.
std::vector<uint8_t> ModelRow(const CTFILESPEC& spec, int nDepth, int y, const std::vector<int>& xs) {
  const int W = spec.nPixelsPerLine, H = spec.nLines;
  int nLine = (spec.byScanDirection & CTSCAN_LINES_REVERSED) ? H - 1 - y : y;
  std::vector<uint8_t> row;
  for (int x : xs) {
    int p = (spec.byScanDirection & CTSCAN_PIXELS_REVERSED) ? W - 1 - x : x;
    std::vector<uint8_t> pixel = ModelPixel(spec, nDepth, nLine, p);
    row.insert(row.end(), pixel.begin(), pixel.end());
  }
  return row;
}

// Rounds up for a >= 0 and b > 0: CeilDiv(10, 3) is 12 / 3 = 4. Callers widen their products to 64
// bits before they get here.
int CeilDiv(int64_t a, int64_t b) { return static_cast<int>((a + b - 1) / b); }

CTFILESPEC Spec(int nWidth, int nHeight, uint8_t byMask = CTSEP_K, uint8_t byScan = 0) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nWidth;
  spec.nLines = nHeight;
  spec.bySeparationMask = byMask;
  // Derived from the mask so that the two header fields agree: mask 5 gives 2 separations.
  spec.nSeparations = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(byMask)));
  spec.byScanDirection = byScan;
  return spec;
}

std::vector<int64_t> LineOffsets(const CTFILESPEC& spec, const std::vector<int>& lines) {
  int64_t cbLine = static_cast<int64_t>(spec.nSeparations) * (spec.nPixelsPerLine + (spec.nPixelsPerLine & 1));
  std::vector<int64_t> offsets;
  for (int nLine : lines) offsets.push_back(2048 + nLine * cbLine);
  return offsets;
}

class ImportRowsTest : public ::testing::Test {
 protected:
  // BlocksHeld is compared with zero after the close, so the counts must not carry over from an
  // earlier test.
  void SetUp() override { ResetAllocationCounts(); }
  // Close releases what the open attached; nothing the import took is left.
  static void CloseAndCheck(FakeHost* pHost) {
    EXPECT_EQ(pHost->Run(FLTCMD_CLOSE), 1);
    EXPECT_EQ(BlocksHeld(), 0);
  }
};

}  // namespace

// Every scan direction, host depth, width parity and mask, whole, as a region
// and scaled both ways, against the model of the format.
TEST_F(ImportRowsTest, DeliveredPixelsMatchTheModel) {
  struct SHAPE {
    const char* pszName;
    RECT rc;
    uint32_t dwFlags;
  };
  // Edges are inclusive: against an image of 5 or 6 by 4, the shrunk destination is 3 by 2 and the
  // enlarged one 13 by 9.
  const SHAPE shapes[] = {
      {"whole", {0, 0, 0, 0}, 0},
      {"region", {1, 1, 3, 2}, 0},
      {"shrink", {0, 0, 2, 1}, FLTF_SCALED_PLACE},
      {"enlarge", {0, 0, 12, 8}, FLTF_SCALED_PREVIEW},
  };
  for (uint8_t byScan = 0; byScan < 4; ++byScan) {
    for (int nWidth : {5, 6}) {
      for (uint8_t byMask : {uint8_t{8}, uint8_t{15}, uint8_t{5}, uint8_t{0}}) {
        for (int nDepth : {8, 24, 32}) {
          for (const SHAPE& shape : shapes) {
            SCOPED_TRACE(testing::Message() << shape.pszName << " scan " << int{byScan} << " width "
                                            << nWidth << " mask " << int{byMask} << " depth " << nDepth);
            CTFILESPEC spec = Spec(nWidth, 4, byMask, byScan);
            auto pHost = OpenHost(spec);
            ASSERT_EQ(Import(pHost.get(), {nDepth, shape.rc, shape.dwFlags}), 1);
            const int W = nWidth, H = 4;
            const bool bScaled = shape.dwFlags != 0;
            // Taken after the import, because the request for the whole image is all zeros until
            // then and would measure 1 by 1.
            RECT rc = pHost->block.rcRegion;  // the whole image written back
            const int nDstW = rc.right - rc.left + 1, nDstH = rc.bottom - rc.top + 1;
            ASSERT_EQ(static_cast<int>(pHost->rows.size()), nDstH);
            for (size_t k = 0; k < pHost->rows.size(); ++k) {
              const DELIVEREDROW& row = pHost->rows[k];
              std::vector<int> xs;
              int y = 0;
              if (bScaled) {
                // Columns follow this one formula whether the width shrinks or grows, unlike
                // lines. From 5 pixels to 3 it picks 1, 3 and 4.
                for (int i = 0; i < nDstW; ++i) xs.push_back(CeilDiv(int64_t{i + 1} * W, nDstW) - 1);
                // Rows arrive in stored order, so k counts from the first stored line, not from
                // the top of the image.
                int t = static_cast<int>(k);
                int nLine = nDstH < H ? CeilDiv(int64_t{t} * H, nDstH) : CeilDiv(int64_t{t + 1} * H, nDstH) - 1;
                y = (byScan & CTSCAN_LINES_REVERSED) ? H - 1 - nLine : nLine;
                // A scaled row passes its buffer size in bytes, one spare pixel included: 3 pixels
                // at 24 bits give 4 * 3 = 12.
                EXPECT_EQ(row.nDriverValue, (nDstW + 1) * nDepth / 8);
              } else {
                for (int x = rc.left; x <= rc.right; ++x) xs.push_back(x);
                // Row numbers count upwards from the bottom of the region, so row 0 shows image
                // line rc.bottom.
                y = rc.bottom - row.nRow;
                // An unscaled row passes the padded length of the stored line, even when the
                // region is narrower.
                EXPECT_EQ(row.nDriverValue, W + (W & 1));
              }
              EXPECT_EQ(row.nWidth, nDstW);
              // Percentage of rows already delivered, rounded to nearest: for 3 rows it runs 0,
              // 33, 67.
              EXPECT_EQ(row.nProgress, (static_cast<int>(k) * 100 + nDstH / 2) / nDstH);
              ASSERT_EQ(row.pixels, ModelRow(spec, nDepth, y, xs)) << "row " << row.nRow;
            }
            std::vector<int64_t> offsets = pHost->SeekOffsets();
            // Sorted and without repeats means that the file is walked forwards and a line is
            // sought once, even when enlarging turns it into several rows.
            EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
            if (byMask != 0) {  // without separations every line starts at 2048
              EXPECT_EQ(std::adjacent_find(offsets.begin(), offsets.end()), offsets.end());
            }
            CloseAndCheck(pHost.get());
          }
        }
      }
    }
  }
}

TEST_F(ImportRowsTest, WholeImageInBothLineOrders) {
  for (uint8_t byScan : {uint8_t{0}, CTSCAN_LINES_REVERSED}) {
    SCOPED_TRACE(int{byScan});
    CTFILESPEC spec = Spec(10, 10, CTSEP_K, byScan);
    auto pHost = OpenHost(spec);
    ASSERT_EQ(Import(pHost.get(), {}), 1);
    EXPECT_EQ(pHost->block.rcRegion.right, 9);
    EXPECT_EQ(pHost->block.rcRegion.bottom, 9);
    EXPECT_EQ(pHost->SeekOffsets(), LineOffsets(spec, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pHost->ReadSizes(), std::vector<int64_t>(10, 10));
    // The last read ends exactly at the end of the file, 2048 + 10 * 10 bytes, so nothing is left
    // over.
    EXPECT_EQ(pHost->nPosition, static_cast<int64_t>(pHost->input.size()));
    // The file is read forwards in both orders. Only the row numbers differ: the first stored line
    // is the top row, 9, or with reversed lines the bottom row, 0.
    std::vector<int> down = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, up = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(pHost->DeliveredRowNumbers(), byScan ? up : down);
    EXPECT_EQ(pHost->DeliveredProgress(), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(pHost->nAnnouncements, 1);
    for (const DELIVEREDROW& row : pHost->rows) EXPECT_EQ(row.nWidth, 10);
    CloseAndCheck(pHost.get());
  }
}

TEST_F(ImportRowsTest, RegionsInsideAcrossAndOutside) {
  struct CASE {
    const char* pszName;
    uint8_t byScan;
    RECT rc;
    std::vector<int> lines, rowNumbers, progress;
    int nWidth;
    RECT rcAfter;
  };
  const CASE cases[] = {
      {"inside", 0, {2, 1, 4, 3}, {1, 2, 3}, {2, 1, 0}, {0, 33, 67}, 3, {2, 1, 4, 3}},
      {"inside, lines reversed", CTSCAN_LINES_REVERSED, {2, 1, 4, 3}, {6, 7, 8}, {0, 1, 2}, {0, 33, 67}, 3, {2, 1, 4, 3}},
      {"inside, pixels reversed", CTSCAN_PIXELS_REVERSED, {2, 1, 4, 3}, {1, 2, 3}, {2, 1, 0}, {0, 33, 67}, 3, {2, 1, 4, 3}},
      {"across", 0, {8, 7, 20, 20}, {7, 8, 9}, {2, 1, 0}, {0, 33, 67}, 3, {8, 7, 20, 20}},
      {"outside", 0, {20, 20, 30, 30}, {0}, {0}, {0}, 1, {20, 20, 30, 30}},
      {"one pixel wide", 0, {3, 2, 3, 5}, {2, 3, 4, 5}, {3, 2, 1, 0}, {0, 25, 50, 75}, 1, {3, 2, 3, 5}},
      {"one line high", CTSCAN_LINES_REVERSED, {0, 4, 10, 4}, {5}, {0}, {0}, 11, {0, 4, 10, 4}},
      {"right before left", 0, {5, 7, 1, 7}, {7, 8, 9}, {2, 1, 0}, {0, 33, 67}, 6, {5, 7, 10, 9}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    CTFILESPEC spec = Spec(11, 10, CTSEP_K, c.byScan);
    auto pHost = OpenHost(spec);
    ASSERT_EQ(Import(pHost.get(), {0, c.rc, 0}), 1);
    EXPECT_EQ(pHost->SeekOffsets(), LineOffsets(spec, c.lines));
    EXPECT_EQ(pHost->DeliveredRowNumbers(), c.rowNumbers);
    EXPECT_EQ(pHost->DeliveredProgress(), c.progress);
    for (const DELIVEREDROW& row : pHost->rows) {
      EXPECT_EQ(row.nWidth, c.nWidth);
      EXPECT_EQ(row.nDriverValue, 12);
    }
    // An inverted rectangle is replaced in the block by the resolved one, while a clipped one
    // stays as the host asked.
    const RECT& rc = pHost->block.rcRegion;
    EXPECT_EQ((std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}),
              (std::vector<int>{c.rcAfter.left, c.rcAfter.top, c.rcAfter.right, c.rcAfter.bottom}));
    CloseAndCheck(pHost.get());
  }
  // Outside the image: the top-left pixel alone.
  CTFILESPEC spec = Spec(11, 10);
  auto pHost = OpenHost(spec);
  ASSERT_EQ(Import(pHost.get(), {0, {20, 20, 30, 30}, 0}), 1);
  ASSERT_EQ(pHost->rows.size(), 1u);
  EXPECT_EQ(pHost->rows[0].pixels, std::vector<uint8_t>{PatternSample(0, 0, 0)});
  CloseAndCheck(pHost.get());
}

TEST_F(ImportRowsTest, ScaledReadsOnlyTheLinesItDelivers) {
  struct CASE {
    const char* pszName;
    int nHeight, nDstHeight;
    uint8_t byScan;
    std::vector<int> lines, rowNumbers, progress;
  };
  const CASE cases[] = {
      {"shrink", 4, 2, 0, {0, 2}, {1, 0}, {0, 50}},
      {"shrink, lines reversed", 4, 2, CTSCAN_LINES_REVERSED, {0, 2}, {0, 1}, {0, 50}},
      {"enlarge", 2, 5, 0, {0, 1}, {4, 3, 2, 1, 0}, {0, 20, 40, 60, 80}},
      {"enlarge, lines reversed", 2, 5, CTSCAN_LINES_REVERSED, {0, 1}, {0, 1, 2, 3, 4}, {0, 20, 40, 60, 80}},
      {"same height", 3, 3, 0, {0, 1, 2}, {2, 1, 0}, {0, 33, 67}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    CTFILESPEC spec = Spec(6, c.nHeight, CTSEP_K, c.byScan);
    auto pHost = OpenHost(spec);
    // Only the size of rcRegion counts: the destination is 4 x nDstHeight.
    ASSERT_EQ(Import(pHost.get(), {0, {-7, 3, -4, 3 + c.nDstHeight - 1}, FLTF_SCALED_IMPORT_MASK}),
              1);
    EXPECT_EQ(pHost->SeekOffsets(), LineOffsets(spec, c.lines));
    EXPECT_EQ(pHost->DeliveredRowNumbers(), c.rowNumbers);
    EXPECT_EQ(pHost->DeliveredProgress(), c.progress);
    for (const DELIVEREDROW& row : pHost->rows) {
      EXPECT_EQ(row.nWidth, 4);
      // Four pixels and the spare one, at one byte each.
      EXPECT_EQ(row.nDriverValue, 5);
    }
    EXPECT_EQ(pHost->block.rcRegion.left, -7);  // neither clipped nor written
    CloseAndCheck(pHost.get());
  }
}

// Odd width, pixels reversed: the mirrored converters put the pad byte first,
// and it must never reach the host, whole, as a region or scaled.
TEST_F(ImportRowsTest, PadByteNeverDelivered) {
  // Cannot be mistaken for a pixel: the samples below reach 2 * 10 + 4 = 24 at most.
  constexpr uint8_t kPad = 0xEE;
  for (uint8_t byScan : {CTSCAN_PIXELS_REVERSED, uint8_t{CTSCAN_PIXELS_REVERSED | CTSCAN_LINES_REVERSED}}) {
    // In turn the whole image, its two lower lines, an enlargement to 15 by 6 and a reduction to 2
    // by 2.
    for (const REQUEST& request : {REQUEST{0, {}, 0}, REQUEST{0, {0, 1, 4, 2}, 0},
                                   REQUEST{0, {0, 0, 14, 5}, FLTF_SCALED_PLACE},
                                   REQUEST{0, {0, 0, 1, 1}, FLTF_SCALED_PLACE}}) {
      CTFILESPEC spec = Spec(5, 3, CTSEP_K, byScan);
      // Five pixels are padded to six bytes, so position 5 is the pad byte.
      spec.sample = [](int nLine, int, int p) { return p == 5 ? kPad : static_cast<uint8_t>(nLine * 10 + p); };
      auto pHost = OpenHost(spec);
      ASSERT_EQ(Import(pHost.get(), request), 1);
      // Without this check an import that delivered no rows would pass the loop below.
      ASSERT_FALSE(pHost->rows.empty());
      for (const DELIVEREDROW& row : pHost->rows) {
        EXPECT_EQ(std::count(row.pixels.begin(), row.pixels.end(), kPad), 0) << "scan " << int{byScan};
      }
      CloseAndCheck(pHost.get());
    }
  }
}

TEST_F(ImportRowsTest, FileWithoutSeparationsIsBlank) {
  struct CASE {
    int nDepth;
    uint8_t byValue;
  };
  // Blank is no ink, 0, at 32 bits, but full brightness, 255, at 24 and 8. UnpackCmyk writes
  // nothing for mask 0, so at 32 bits the zeros have to be in the row buffer beforehand.
  for (const CASE& c : {CASE{32, 0}, CASE{24, 255}, CASE{8, 255}}) {
    for (uint32_t dwFlags : {0u, FLTF_SCALED_PLACE}) {
      CTFILESPEC spec = Spec(3, 2, 0);
      auto pHost = OpenHost(spec);
      EXPECT_EQ(pHost->block.nBitsPerPixel, 32);
      // Unscaled, this rectangle is clipped to the 3 by 2 image; scaled, it is a destination of 5
      // by 3. Both need the two stored lines.
      ASSERT_EQ(Import(pHost.get(), {c.nDepth, {0, 0, 4, 2}, dwFlags}), 1);
      // A line without separations is 0 bytes long, yet a read is still made for each line and its
      // zero count must not be taken for a failure.
      EXPECT_EQ(pHost->ReadSizes(), std::vector<int64_t>(2, 0));
      ASSERT_FALSE(pHost->rows.empty());
      for (const DELIVEREDROW& row : pHost->rows) {
        EXPECT_EQ(row.pixels, std::vector<uint8_t>(row.pixels.size(), c.byValue)) << c.nDepth;
      }
      CloseAndCheck(pHost.get());
    }
  }
}
