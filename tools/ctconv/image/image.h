// An image as ctconv's readers describe it and its writers take it: 8-bit
// samples, rows from the top, pixels from the left. Pixels themselves only
// ever pass a row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cthost/cthost.h"

enum class PIXELKIND {
  GREY = 1,  // grey level, 0 black
  RGB = 3,   // red, green, blue
  CMYK = 4,  // cyan, magenta, yellow, black ink, 0 no ink
};

// Largest image ctconv converts, in bytes at 8 bits a sample: what a CT file
// (and the filter's host image) can hold.
constexpr int64_t kMaxImageBytes = int64_t{1} << 31;

struct IMAGEINFO {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  PIXELKIND kind = PIXELKIND::GREY;
  int32_t nXResolution = CTHOST_DEFAULT_RESOLUTION;  // pixels per 1000 metres
  int32_t nYResolution = CTHOST_DEFAULT_RESOLUTION;
  bool bPerCentimetre = false;  // a format that can say either states it per centimetre
  std::vector<uint8_t> iccProfile;  // the colour profile embedded or to embed (TIFF, PNG); empty: none
  bool bLab = false;  // RGB's three samples are CIELAB (D50; L 0 to 255, a and b offset by 128): a Lab TIFF

  int Channels() const { return static_cast<int>(kind); }
  size_t Stride() const { return static_cast<size_t>(nWidth) * Channels(); }
};

// Bytes of an image of nWidth x nHeight pixels of nChannels bytes; false when
// the size is 0 or above kMaxImageBytes. Every size read from a file or a
// request is checked here before a buffer is sized from it.
inline bool SizeImage(int64_t nWidth, int64_t nHeight, int nChannels, size_t* pcbImage) {
  if (nWidth <= 0 || nHeight <= 0 || nWidth > INT32_MAX || nHeight > INT32_MAX) return false;
  const int64_t cbRow = nWidth * nChannels;
  if (cbRow > kMaxImageBytes / nHeight) return false;
  *pcbImage = static_cast<size_t>(cbRow * nHeight);
  return true;
}

// Describes an image of that size and kind; false as SizeImage.
inline bool DescribeImage(int64_t nWidth, int64_t nHeight, PIXELKIND kind, IMAGEINFO* pInfo) {
  size_t cbImage = 0;
  if (!SizeImage(nWidth, nHeight, static_cast<int>(kind), &cbImage)) return false;
  pInfo->nWidth = static_cast<int32_t>(nWidth);
  pInfo->nHeight = static_cast<int32_t>(nHeight);
  pInfo->kind = kind;
  return true;
}
