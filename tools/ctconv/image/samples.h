// Sample arithmetic the readers share.
#pragma once

#include <cstdint>

// A sample of nMax levels as 8 bits, rounded.
inline uint8_t ScaleSample(uint32_t nValue, uint32_t nMax) {
  if (nMax == 255) return static_cast<uint8_t>(nValue);
  return static_cast<uint8_t>((uint64_t{nValue} * 255 + nMax / 2) / nMax);
}

// A colour (or grey) sample with alpha laid over white paper.
inline uint8_t OverWhite(uint8_t bySample, uint8_t byAlpha) {
  return static_cast<uint8_t>((bySample * byAlpha + 255 * (255 - byAlpha) + 127) / 255);
}

// An ink sample with alpha: no ink where the image is transparent.
inline uint8_t InkOverPaper(uint8_t byInk, uint8_t byAlpha) {
  return static_cast<uint8_t>((byInk * byAlpha + 127) / 255);
}
