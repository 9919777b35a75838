/*
 * Gives the host tests files to open, helpers to drive the host and a second decoder to judge it
 * by. MakeCtFile builds a file in memory, CollectImport gathers the rows the host makes of it, and
 * DecodeCtRows works out the same rows straight from the bytes for comparison. Exports run the
 * other way: ExportToBytes feeds given rows to the host and collects its output.
 */
#include "tests/cthost/cthost_fixture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ct/ctformat.h"

namespace {

// The field has no terminator, so its 12 characters are copied into a string first; atoi takes the
// sign and leading zeros, as in +00000000003.
int FieldValue(const std::vector<uint8_t>& file, int nOffset) {
  return std::atoi(std::string(file.begin() + nOffset, file.begin() + nOffset + 12).c_str());
}

// Takes the black ink from a colour and stops at 0. With byBlack 155 the ink is 100: a colour of
// 200 becomes 100, and 60 becomes 100 - 100 = 0.
uint8_t Darken(uint8_t byColour, uint8_t byBlack) {
  const int nInk = 255 - byBlack;
  return static_cast<uint8_t>(std::max<int>(byColour, nInk) - nInk);
}

}  // namespace

ROWS DecodeCtRows(const std::vector<uint8_t>& file, int nDepth) {
  const int nSeparations = file[CT_OFFSET_SEPARATIONS];
  const int nMask = file[CT_OFFSET_MASK];
  const int nScan = file[CT_OFFSET_SCAN];
  const int nLines = FieldValue(file, CT_OFFSET_LINES);
  const int nPerLine = FieldValue(file, CT_OFFSET_PIXELS);
  const bool bTransposed = (nScan & CTSCAN_TRANSPOSED) != 0;
  const bool bGrey = nSeparations == 1 && nMask == CTSEP_K;
  // Each separation of a line takes an even number of bytes: 5 pixels take 6.
  const int nPadded = nPerLine + (nPerLine & 1);
  ROWS rows;
  rows.nWidth = bTransposed ? nLines : nPerLine;
  rows.nHeight = bTransposed ? nPerLine : nLines;
  rows.nDepth = nDepth;
  rows.bytes.assign(rows.RowBytes() * rows.nHeight, 0);
  const int W = rows.nWidth;
  const int H = rows.nHeight;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int nLine = 0;
      int nPos = 0;
      if (!bTransposed) {
        nLine = (nScan & CTSCAN_LINES_REVERSED) ? H - 1 - y : y;
        nPos = (nScan & CTSCAN_PIXELS_REVERSED) ? W - 1 - x : x;
      } else {
        // Stored lines are columns here, and without the reversed flag a column runs from the
        // bottom up: with H 3, row 0 is position 2.
        nLine = (nScan & CTSCAN_LINES_REVERSED) ? W - 1 - x : x;
        nPos = (nScan & CTSCAN_PIXELS_REVERSED) ? y : H - 1 - y;
      }
      // Stored samples per separation bit, 255 (no ink) where absent.
      uint8_t stored[4] = {255, 255, 255, 255};
      int s = 0;
      for (int nBit = 0; nBit < 4; ++nBit) {
        if ((nMask & (1 << nBit)) == 0) continue;
        stored[nBit] = file[CT_HEADER_SIZE + (static_cast<size_t>(nLine) * nSeparations + s) * nPadded + nPos];
        ++s;
      }
      uint8_t* pOut = rows.bytes.data() + rows.RowBytes() * y + static_cast<size_t>(x) * (nDepth / 8);
      if (bGrey && nDepth == 8) {
        pOut[0] = stored[3];
      } else if (bGrey && nDepth == 24) {
        pOut[0] = pOut[1] = pOut[2] = stored[3];
      } else if (nDepth == 32) {
        // Ink amounts, the reverse of the stored values; an absent separation gives 0.
        for (int c = 0; c < 4; ++c) pOut[c] = static_cast<uint8_t>(255 - stored[c]);
      } else {
        const uint8_t rgb[3] = {Darken(stored[0], stored[3]), Darken(stored[1], stored[3]),
                                Darken(stored[2], stored[3])};
        if (nDepth == 24) {
          std::copy(rgb, rgb + 3, pOut);
        } else {
          // The weights add up to 1000 and the 500 rounds to nearest, so 255 in all three stays
          // 255.
          pOut[0] = static_cast<uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
        }
      }
    }
  }
  return rows;
}

// The bounds are inclusive, so 1 to 3 gives three pixels; they must lie inside the image.
ROWS CropRows(const ROWS& rows, int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  ROWS crop;
  crop.nWidth = nRight - nLeft + 1;
  crop.nHeight = nBottom - nTop + 1;
  crop.nDepth = rows.nDepth;
  const size_t cbPixel = static_cast<size_t>(rows.nDepth / 8);
  for (int32_t y = nTop; y <= nBottom; ++y) {
    const uint8_t* pRow = rows.Row(y) + cbPixel * nLeft;
    crop.bytes.insert(crop.bytes.end(), pRow, pRow + crop.RowBytes());
  }
  return crop;
}

namespace {

struct COLLECTOR {
  COLLECTED* pResult;
};

int CollectRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  COLLECTED* pResult = static_cast<COLLECTOR*>(pUser)->pResult;
  ROWS& rows = pResult->rows;
  // Refusing a row that does not fit keeps the copy inside the buffer and ends the import with an
  // error code.
  if (nWidth != rows.nWidth || nRow < 0 || nRow >= rows.nHeight) return 0;
  std::copy(pPixels, pPixels + rows.RowBytes(), rows.bytes.begin() + static_cast<ptrdiff_t>(rows.RowBytes() * nRow));
  pResult->order.push_back(nRow);
  return 1;
}

struct ROWSOURCE {
  const ROWS* pRows;
};

int GiveRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  const ROWS& rows = *static_cast<ROWSOURCE*>(pUser)->pRows;
  if (nWidth != rows.nWidth || nRow < 0 || nRow >= rows.nHeight) return 0;
  std::copy(rows.Row(nRow), rows.Row(nRow) + rows.RowBytes(), pPixels);
  return 1;
}

int AppendBytes(void* pUser, const void* pBytes, int64_t cbBytes) {
  auto* pOut = static_cast<std::vector<uint8_t>*>(pUser);
  const uint8_t* p = static_cast<const uint8_t*>(pBytes);
  pOut->insert(pOut->end(), p, p + cbBytes);
  return 1;
}

}  // namespace

COLLECTED CollectImport(CTHOST* pHost, const CTHOST_IMPORT& request) {
  COLLECTED result;
  int32_t nDepth = 0;
  // The size comes first, since CollectRow checks rows against it and copies into a buffer made
  // for it.
  result.nCode = CtHostImportSize(pHost, &request, &result.rows.nWidth, &result.rows.nHeight, &nDepth);
  if (result.nCode != CTHOST_OK) return result;
  result.rows.nDepth = nDepth;
  // Rows that are never delivered keep this filler, not a plausible zero.
  result.rows.bytes.assign(result.rows.RowBytes() * result.rows.nHeight, 0xCD);
  COLLECTOR collector{&result};
  result.nCode = CtHostImport(pHost, &request, CollectRow, &collector);
  return result;
}

int ExportToBytes(CTHOST* pHost, const CTHOST_EXPORT& request, const ROWS& rows,
                  std::vector<uint8_t>* pBytes) {
  ROWSOURCE source{&rows};
  pBytes->clear();
  return CtHostExportStream(pHost, &request, GiveRow, &source, AppendBytes, pBytes);
}

std::vector<uint8_t> MakeCtFile(int nPixelsPerLine, int nLines, uint8_t bySeparationMask,
                                uint8_t byScanDirection) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixelsPerLine;
  spec.nLines = nLines;
  spec.bySeparationMask = bySeparationMask;
  // The count follows from the mask: 15 gives 4, 8 gives 1.
  spec.nSeparations = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(bySeparationMask)));
  spec.byScanDirection = byScanDirection;
  spec.heightField = "+.25400000E+03";
  spec.widthField = "+.12700000E+03";
  spec.name = "test";
  return BuildCtFile(spec);
}

std::string SamplePath(const char* pszName) { return std::string(CTHOST_SAMPLES) + "/" + pszName; }

std::string ScratchPath(const std::string& name) {
  return std::string(CTHOST_SCRATCH) + "/" + name;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
