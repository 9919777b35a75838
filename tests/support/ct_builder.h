// Builds CT files in memory for the tests: a header with chosen fields and
// stored lines, byte for byte as the format lays them out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CTFILESPEC {
  int nPixelsPerLine = 0;
  int nLines = 0;
  uint8_t nSeparations = 1;
  uint8_t bySeparationMask = 8;  // black alone: a grey file
  uint8_t byScanDirection = 0;
  uint8_t byUnits = 0;
  std::string name;
  std::string heightField;  // 14 characters, or empty for zero bytes
  std::string widthField;
  // Stored byte of line L, separation index s, position p (pad bytes
  // included, p == nPixelsPerLine). Defaults to a pattern that differs per
  // line, separation and position.
  std::function<uint8_t(int nLine, int nSeparation, int nPosition)> sample;
};

// The "+00000000640" text of a CT integer field.
std::string CtIntegerText(long nValue);

// The 2048 header bytes.
std::vector<uint8_t> BuildCtHeader(const CTFILESPEC& spec);

// Header and every stored line.
std::vector<uint8_t> BuildCtFile(const CTFILESPEC& spec);

// A grey file of 3 stored lines of 5 pixels in the scan direction given (by
// columns: W = 3, H = 5); padded 6, cbLine 6. Data byte d (file offset
// 2048 + d) holds 100 + d; bytes 5, 11 and 17 are pads.
std::vector<uint8_t> BuildThreeLineGreyFile(uint8_t byScanDirection);

// The default sample pattern, so tests can predict what a file holds.
uint8_t PatternSample(int nLine, int nSeparation, int nPosition);
