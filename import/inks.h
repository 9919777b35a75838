// How inks combine, shared by the line converters and the gatherers so that
// both imports of one file agree.
#pragma once

#include <algorithm>
#include <cstdint>

// One colour channel: the colour's stored byte darkened by black, that is
// 255 - min(colour ink + black ink, 255). An absent colour counts as 255
// (no ink), a file without black as black 255.
inline uint8_t DarkenChannel(uint8_t bySample, uint8_t byBlack) {
  const uint8_t byBlackInk = static_cast<uint8_t>(255 - byBlack);
  // max, then subtract: a saturating subtraction the vectoriser sees as two
  // instructions
  return static_cast<uint8_t>(std::max(bySample, byBlackInk) - byBlackInk);
}
