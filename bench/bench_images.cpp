/*
 * Makes random host images and CT files for the benchmarks and works out, apart from the filter,
 * what correct results look like. An image goes through the in-memory export host, and the file is
 * compared line by line with a second, plain computation of the stored bytes. The transposed
 * variant runs a turned image down the same checked path. Scaled and mirrored references come
 * straight from the pixels.
 */
#include "bench/bench_images.h"

#include <algorithm>
#include <cstring>

#include "ct/ctformat.h"

HOSTIMAGE MakeRandomImage(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel, uint64_t nSeed) {
  HOSTIMAGE image;
  image.Resize(nWidth, nHeight, nBitsPerPixel);
  // The + 1 gives seed 0 the state 1; a xorshift state of 0 would stay 0 and fill the image with
  // zeros.
  uint64_t x = nSeed * 0x9E3779B97F4A7C15ull + 1;  // xorshift64
  uint8_t* p = image.bytes.data();
  size_t cb = image.bytes.size();
  size_t i = 0;
  for (; i + 8 <= cb; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(p + i, &x, 8);
  }
  for (; i < cb; ++i) p[i] = static_cast<uint8_t>(i);
  return image;
}

namespace {

// The stored line of host row nRow as the format defines it: separations of
// padded bytes, each sample 255 minus the ink; a grey row's index as stored.
void StoreReferenceLine(const HOSTIMAGE& image, int32_t nRow, uint8_t* pLine) {
  const int32_t w = image.nWidth;
  const size_t padded = static_cast<size_t>(w) + (w & 1);
  const uint8_t* pRow = image.Row(nRow);
  if (image.nBitsPerPixel == 8) {
    std::memcpy(pLine, pRow, static_cast<size_t>(w));
    // The padding byte is compared too, so an export has to write it as 0.
    if (w & 1) pLine[w] = 0;
    return;
  }
  for (int s = 0; s < 4; ++s) {
    uint8_t* pSeparation = pLine + s * padded;
    for (int32_t x = 0; x < w; ++x) {
      int nValue = 0;
      if (image.nBitsPerPixel == 32) {
        nValue = 255 - pRow[4 * x + s];
      } else {
        int b = pRow[3 * x], g = pRow[3 * x + 1], r = pRow[3 * x + 2];
        int mx = std::max({r, g, b});
        const int anChannel[4] = {r, g, b, 0};
        // The largest channel becomes the fourth sample and the others are raised by what it lacks
        // to 255: r 50, g 20, b 10 gives 255, 225, 215 and 50. No channel exceeds mx, so the value
        // stays within 0 to 255.
        nValue = s == 3 ? mx : anChannel[s] + 255 - mx;
      }
      pSeparation[x] = static_cast<uint8_t>(nValue);
    }
    if (w & 1) pSeparation[w] = 0;
  }
}

}  // namespace

std::vector<uint8_t> ExportCheckedFile(HOSTIMAGE* pImage, std::string* pError) {
  const size_t padded = static_cast<size_t>(pImage->nWidth) + (pImage->nWidth & 1);
  const size_t cbLine = pImage->nBitsPerPixel == 8 ? padded : 4 * padded;
  const size_t cbFile = CT_HEADER_SIZE + cbLine * static_cast<size_t>(pImage->nHeight);
  std::vector<uint8_t> file(cbFile + 1);  // one byte to spare: a longer file shows
  MEMHOST host;
  // The host keeps a bare pointer into file, so the vector must not be resized until the export is
  // over.
  StartExportHost(&host, pImage, file.data(), file.size());
  if (!ExportWithHost(&host)) {
    *pError = "export failed, nError " + std::to_string(host.block.nError);
    return {};
  }
  if (host.cbOutput != cbFile) {
    *pError =
        "export wrote " + std::to_string(host.cbOutput) + " bytes, not " + std::to_string(cbFile);
    return {};
  }
  file.resize(cbFile);
  std::vector<uint8_t> line(cbLine);
  for (int32_t i = 0; i < pImage->nHeight; ++i) {
    // Stored line 0 is the top row, host row nHeight - 1.
    StoreReferenceLine(*pImage, pImage->nHeight - 1 - i, line.data());
    if (std::memcmp(line.data(), file.data() + CT_HEADER_SIZE + i * cbLine, cbLine) != 0) {
      *pError = "stored line " + std::to_string(i) + " differs from the format's";
      return {};
    }
  }
  return file;
}

std::vector<uint8_t> MakeTransposedFile(const HOSTIMAGE& image, std::string* pError) {
  // Stored line L is column L; position p in it is host row p (position 0 is
  // the bottom row when the pixels are not reversed). Exported top row first,
  // stored line L is the turned image's host row W - 1 - L.
  const size_t cbPixel = static_cast<size_t>(image.nBitsPerPixel) / 8;
  HOSTIMAGE turned;
  turned.Resize(image.nHeight, image.nWidth, image.nBitsPerPixel);
  for (int32_t r = 0; r < image.nHeight; ++r) {
    const uint8_t* pRow = image.Row(r);
    for (int32_t x = 0; x < image.nWidth; ++x) {
      std::memcpy(turned.Row(image.nWidth - 1 - x) + r * cbPixel, pRow + x * cbPixel, cbPixel);
    }
  }
  std::vector<uint8_t> file = ExportCheckedFile(&turned, pError);
  // Set after the check, which compares only bytes past the header; an empty vector has no byte to
  // mark.
  if (!file.empty()) file[CT_OFFSET_SCAN] = CTSCAN_TRANSPOSED;
  return file;
}

HOSTIMAGE ScaleReference(const HOSTIMAGE& source, int32_t nDstWidth, int32_t nDstHeight) {
  const int64_t w = source.nWidth, h = source.nHeight;
  const size_t cbPixel = static_cast<size_t>(source.nBitsPerPixel) / 8;
  std::vector<int32_t> anColumn;  // source pixel of each destination pixel
  int64_t nAccumulator = 0;
  for (int32_t j = 0; j < w; ++j) {
    nAccumulator += nDstWidth;
    // Gives exactly nDstWidth entries. From 5 to 2 pixels the sum runs 2, 4, 6, 3, 5 and picks
    // columns 2 and 4; from 2 to 3 it picks 0, 1, 1.
    for (; nAccumulator >= w; nAccumulator -= w) anColumn.push_back(j);
  }
  HOSTIMAGE scaled;
  scaled.Resize(nDstWidth, nDstHeight, source.nBitsPerPixel);
  nAccumulator = std::max<int64_t>(h - nDstHeight, 0);
  int32_t t = 0;  // rows delivered, top of the destination first
  for (int32_t nLine = 0; nLine < h; ++nLine) {
    nAccumulator += nDstHeight;
    for (; nAccumulator >= h; nAccumulator -= h, ++t) {
      const uint8_t* pSource = source.Row(static_cast<int32_t>(h - 1 - nLine));
      uint8_t* pDest = scaled.Row(nDstHeight - 1 - t);
      for (int32_t x = 0; x < nDstWidth; ++x) {
        std::memcpy(pDest + x * cbPixel, pSource + anColumn[x] * cbPixel, cbPixel);
      }
    }
  }
  return scaled;
}

HOSTIMAGE MirrorImage(const HOSTIMAGE& image) {
  const size_t cbPixel = static_cast<size_t>(image.nBitsPerPixel) / 8;
  HOSTIMAGE mirrored = image;
  for (int32_t r = 0; r < image.nHeight; ++r) {
    const uint8_t* pRow = image.Row(r);
    uint8_t* pMirrored = mirrored.Row(r);
    for (int32_t x = 0; x < image.nWidth; ++x) {
      std::memcpy(pMirrored + (image.nWidth - 1 - x) * cbPixel, pRow + x * cbPixel, cbPixel);
    }
  }
  return mirrored;
}

bool SameImage(const HOSTIMAGE& a, const HOSTIMAGE& b) {
  if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.nBitsPerPixel != b.nBitsPerPixel) {
    return false;
  }
  for (int32_t r = 0; r < a.nHeight; ++r) {
    // MakeRandomImage fills the padding with random bytes too, so comparing whole strides could
    // tell equal images apart.
    if (std::memcmp(a.Row(r), b.Row(r), a.RowBytes()) != 0) return false;
  }
  return true;
}
