// A photograph-like test image as PAM for the ctconv benchmark: smooth
// gradients, a few hard-edged shapes of other tones, and a little noise, so
// compressors see what they see in scans (neither flat nor random bytes).
//   photo_image WIDTH HEIGHT grey|cmyk OUT.pam
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct SHAPE {
  double dX, dY, dRadius;  // a disc, or a square when bSquare
  bool bSquare;
  // Each value lies in -60 to 60; all four are drawn even for a grey image, which uses only the
  // last.
  int nShift[4];  // tone added inside, per channel
};

// The fixed seed makes every run with the same arguments write the same image. It must not be
// zero: the shifts and xors would then give zero for ever.
uint64_t g_nState = 0x9e3779b97f4a7c15ULL;

uint64_t NextRandom() {
  g_nState ^= g_nState << 13;
  g_nState ^= g_nState >> 7;
  g_nState ^= g_nState << 17;
  return g_nState;
}

uint8_t Clamp(int n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: photo_image WIDTH HEIGHT grey|cmyk OUT.pam\n");
    return 2;
  }
  const int nWidth = std::atoi(argv[1]);
  const int nHeight = std::atoi(argv[2]);
  // Any word other than "grey" selects four channels.
  const int nChannels = std::strcmp(argv[3], "grey") == 0 ? 1 : 4;
  if (nWidth <= 0 || nHeight <= 0) return 2;
  FILE* pOut = std::fopen(argv[4], "wb");
  if (pOut == nullptr) return 1;
  std::fprintf(pOut, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", nWidth, nHeight,
               nChannels, nChannels == 1 ? "GRAYSCALE" : "CMYK");

  // Separable smooth parts: a row term and a column term per channel.
  std::vector<int> across(static_cast<size_t>(nWidth) * 4), down(static_cast<size_t>(nHeight) * 4);
  for (int c = 0; c < 4; ++c) {
    for (int x = 0; x < nWidth; ++x) {
      const double t = static_cast<double>(x) / nWidth;
      // With the row term below: at x = 0, y = 0, channel 0 this gives 0 and the row term 70 + 40
      // = 110, so the tone there is 110 before shapes and noise.
      across[static_cast<size_t>(x) * 4 + c] =
          static_cast<int>(60 * t + 25 * std::sin(6.28 * (1.3 + c) * t + c) + 10 * std::sin(40.0 * t + 2 * c));
    }
    for (int y = 0; y < nHeight; ++y) {
      const double t = static_cast<double>(y) / nHeight;
      down[static_cast<size_t>(y) * 4 + c] =
          static_cast<int>(70 + 40 * std::cos(6.28 * (0.7 + 0.4 * c) * t) + 8 * std::sin(55.0 * t + c));
    }
  }
  std::vector<SHAPE> shapes;
  for (int i = 0; i < 24; ++i) {
    SHAPE shape{};
    shape.dX = static_cast<double>(NextRandom() % static_cast<uint64_t>(nWidth));
    shape.dY = static_cast<double>(NextRandom() % static_cast<uint64_t>(nHeight));
    // From 2% to just under 12% of the width: 20 to 119.9 pixels when the width is 1000.
    shape.dRadius = (0.02 + 0.1 * static_cast<double>(NextRandom() % 1000) / 1000) * nWidth;
    shape.bSquare = i % 3 == 0;
    // The remainder is made an int before 60 is taken off, since an unsigned difference would wrap
    // below zero.
    for (int c = 0; c < 4; ++c) shape.nShift[c] = static_cast<int>(NextRandom() % 121) - 60;
    shapes.push_back(shape);
  }

  std::vector<uint8_t> row(static_cast<size_t>(nWidth) * nChannels);
  std::vector<int> shift(static_cast<size_t>(nWidth) * 4);
  for (int y = 0; y < nHeight; ++y) {
    std::fill(shift.begin(), shift.end(), 0);
    for (const SHAPE& shape : shapes) {
      const double dy = y - shape.dY;
      // Rows beyond the radius are skipped, which also keeps the square root below from a negative
      // argument.
      if (std::fabs(dy) > shape.dRadius) continue;
      const double dHalf = shape.bSquare ? shape.dRadius : std::sqrt(shape.dRadius * shape.dRadius - dy * dy);
      // Both ends are clipped to the row, as a shape's centre may lie near an edge.
      const int nLeft = std::max(0, static_cast<int>(shape.dX - dHalf));
      const int nRight = std::min(nWidth - 1, static_cast<int>(shape.dX + dHalf));
      for (int x = nLeft; x <= nRight; ++x) {
        // Shapes that overlap add their shifts; Clamp later bounds the sum.
        for (int c = 0; c < 4; ++c) shift[static_cast<size_t>(x) * 4 + c] += shape.nShift[c];
      }
    }
    for (int x = 0; x < nWidth; ++x) {
      // One draw serves the whole pixel: each channel shifts it by 8 more bits, and the remainder
      // of 7 less 3 gives noise of -3 to 3.
      const uint64_t nNoise = NextRandom();
      for (int c = 0; c < nChannels; ++c) {
        // Grey takes its tones from the fourth channel's terms.
        const int nChannel = nChannels == 1 ? 3 : c;
        const size_t i = static_cast<size_t>(x) * 4 + nChannel;
        const int n = across[i] + down[static_cast<size_t>(y) * 4 + nChannel] + shift[i] +
                      static_cast<int>((nNoise >> (8 * c)) % 7) - 3;
        row[static_cast<size_t>(x) * nChannels + c] = Clamp(n);
      }
    }
    if (std::fwrite(row.data(), 1, row.size(), pOut) != row.size()) return 1;
  }
  // Closing flushes what is still buffered, so a late write failure also ends in 1.
  return std::fclose(pOut) == 0 ? 0 : 1;
}
