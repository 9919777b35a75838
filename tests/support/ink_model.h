// How stored samples become host pixels, written out from the format's rules
// apart from the filter's code, for the tests to hold the imports against.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One 24-bit channel: 255 minus the colour's ink and the black ink together,
// clipped at full ink.
uint8_t DarkenedByBlack(int nColourInk, int nBlackInk);

// The host pixel of one stored pixel. anStored holds the stored byte of each
// separation by mask bit (cyan, magenta, yellow, black), -1 where the file
// has none. 8 bits: the first separation present, 255 without any; 24 bits:
// blue, green, red, each its colour darkened by black (an absent one has no
// ink); 32 bits: cyan, magenta, yellow and black ink, 0 where absent.
std::vector<uint8_t> ModelHostPixel(const std::array<int, 4>& anStored, int nDepth);
