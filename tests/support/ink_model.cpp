/*
 * Works out the expected host pixel by turning stored bytes into ink amounts, except at depth 8,
 * where the stored byte passes through unchanged.
 */
#include "tests/support/ink_model.h"

#include <algorithm>

uint8_t DarkenedByBlack(int nColourInk, int nBlackInk) {
  // Inks of 200 and 100 add up to 300, are clipped to 255 and give 0.
  return static_cast<uint8_t>(255 - std::min(nColourInk + nBlackInk, 255));
}

std::vector<uint8_t> ModelHostPixel(const std::array<int, 4>& anStored, int nDepth) {
  // Stored bytes run against ink: 255 is none, 0 is full.
  auto ink = [&](int nBit) { return anStored[nBit] < 0 ? 0 : 255 - anStored[nBit]; };
  if (nDepth == 8) {
    for (int nStored : anStored) {
      if (nStored >= 0) return {static_cast<uint8_t>(nStored)};
    }
    return {255};
  }
  if (nDepth == 24) {  // yellow is blue, magenta green, cyan red
    return {DarkenedByBlack(ink(2), ink(3)), DarkenedByBlack(ink(1), ink(3)),
            DarkenedByBlack(ink(0), ink(3))};
  }
  return {static_cast<uint8_t>(ink(0)), static_cast<uint8_t>(ink(1)), static_cast<uint8_t>(ink(2)),
          static_cast<uint8_t>(ink(3))};
}
