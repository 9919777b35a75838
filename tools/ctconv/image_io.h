// Readers and writers of the everyday formats. Readers give 8-bit grey, RGB
// or CMYK: deeper samples are scaled to 8 bits, palettes expanded, alpha laid
// over white paper.
#pragma once

#include <cstdio>
#include <string>

#include "tools/ctconv/errors.h"
#include "tools/ctconv/image.h"
#include "tools/ctconv/mapped_file.h"

CTCONVSTATUS ReadTiff(const std::string& path, IMAGE* pImage);
CTCONVSTATUS ReadPng(const std::string& path, IMAGE* pImage);
CTCONVSTATUS ReadPnm(const MAPPEDFILE& input, IMAGE* pImage);

// Grey, RGB or CMYK (separated, ink), with the resolution in pixels per inch.
CTCONVSTATUS WriteTiff(const IMAGE& image, FILE* pStream);
// Grey or RGB, with the resolution in pixels per metre.
CTCONVSTATUS WritePng(const IMAGE& image, FILE* pStream);
// P5 for grey, P6 for RGB; bPam writes P7 with the tuple type (CMYK holds ink).
CTCONVSTATUS WritePnm(const IMAGE& image, bool bPam, FILE* pStream);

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
