/*
 * Lays out CT files in memory: a 2048-byte header, then the samples line by line, separation by
 * separation within a line.
 */
#include "tests/support/ct_builder.h"

#include <cstdio>
#include <cstring>

// Sign and zeros pad to 12 characters, the room between the header offsets 1056, 1068 and 1080.
std::string CtIntegerText(long nValue) {
  char text[32];
  std::snprintf(text, sizeof text, "%+012ld", nValue);
  return text;
}

uint8_t PatternSample(int nLine, int nSeparation, int nPosition) {
  return static_cast<uint8_t>(nLine * 31 + nSeparation * 67 + nPosition * 7 + 1);
}

// The text must fit its field, as nothing here checks it; no terminator is written.
static void PutText(std::vector<uint8_t>* pBytes, size_t nOffset, const std::string& text) {
  std::memcpy(pBytes->data() + nOffset, text.data(), text.size());
}

std::vector<uint8_t> BuildCtHeader(const CTFILESPEC& spec) {
  std::vector<uint8_t> header(2048, 0);
  PutText(&header, 0, spec.name.substr(0, 80));
  header[80] = 'C';
  header[81] = 'T';
  header[1024] = spec.byUnits;
  header[1025] = spec.nSeparations;
  header[1027] = spec.bySeparationMask;
  PutText(&header, 1028, spec.heightField.substr(0, 14));
  PutText(&header, 1042, spec.widthField.substr(0, 14));
  PutText(&header, 1056, CtIntegerText(spec.nLines));
  PutText(&header, 1068, CtIntegerText(spec.nPixelsPerLine));
  header[1080] = spec.byScanDirection;
  return header;
}

std::vector<uint8_t> BuildThreeLineGreyFile(uint8_t byScanDirection) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 5;
  spec.nLines = 3;
  spec.byScanDirection = byScanDirection;
  spec.sample = [](int nLine, int, int nPosition) {
    return static_cast<uint8_t>(100 + 6 * nLine + nPosition);
  };
  return BuildCtFile(spec);
}

std::vector<uint8_t> BuildCtFile(const CTFILESPEC& spec) {
  std::vector<uint8_t> file = BuildCtHeader(spec);
  // Odd lengths gain one pad byte: 5 becomes 6, while 6 stays 6.
  int nPadded = spec.nPixelsPerLine + (spec.nPixelsPerLine & 1);
  for (int nLine = 0; nLine < spec.nLines; ++nLine) {
    for (int s = 0; s < spec.nSeparations; ++s) {
      for (int p = 0; p < nPadded; ++p) {
        file.push_back(spec.sample ? spec.sample(nLine, s, p) : PatternSample(nLine, s, p));
      }
    }
  }
  return file;
}
