// An image held by ctconv between a reader and a writer: 8-bit samples, rows
// from the top, pixels from the left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ct/ctformat.h"

enum class PIXELKIND {
  GREY = 1,  // grey level, 0 black
  RGB = 3,   // red, green, blue
  CMYK = 4,  // cyan, magenta, yellow, black ink, 0 no ink
};

// Largest image ctconv holds in memory, in bytes.
constexpr int64_t kMaxImageBytes = int64_t{1} << 31;

struct IMAGE {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  PIXELKIND kind = PIXELKIND::GREY;
  int32_t nXResolution = CT_DEFAULT_RESOLUTION;  // pixels per 1000 metres
  int32_t nYResolution = CT_DEFAULT_RESOLUTION;
  std::vector<uint8_t> pixels;

  int Channels() const { return static_cast<int>(kind); }
  size_t Stride() const { return static_cast<size_t>(nWidth) * Channels(); }
  uint8_t* Row(int32_t y) { return pixels.data() + Stride() * y; }
  const uint8_t* Row(int32_t y) const { return pixels.data() + Stride() * y; }
};

// Bytes of an image of nWidth x nHeight pixels of nChannels bytes; false when
// the size is 0 or above kMaxImageBytes. Every buffer sized from a file or a
// request is checked here before it is allocated.
inline bool SizeImage(int64_t nWidth, int64_t nHeight, int nChannels, size_t* pcbImage) {
  if (nWidth <= 0 || nHeight <= 0 || nWidth > INT32_MAX || nHeight > INT32_MAX) return false;
  const int64_t cbRow = nWidth * nChannels;
  if (cbRow > kMaxImageBytes / nHeight) return false;
  *pcbImage = static_cast<size_t>(cbRow * nHeight);
  return true;
}

// Sizes the pixel buffer, zeroed; false as SizeImage.
inline bool AllocateImage(IMAGE* pImage, int64_t nWidth, int64_t nHeight, PIXELKIND kind) {
  size_t cbImage = 0;
  if (!SizeImage(nWidth, nHeight, static_cast<int>(kind), &cbImage)) return false;
  pImage->nWidth = static_cast<int32_t>(nWidth);
  pImage->nHeight = static_cast<int32_t>(nHeight);
  pImage->kind = kind;
  pImage->pixels.assign(cbImage, 0);
  return true;
}
