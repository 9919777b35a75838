// A CMYK image for the whole-program benchmarks, as a PAM file: smooth
// gradients in each ink with a little noise (seeded, so every run writes the
// same bytes), the kind of content a scan holds.
//   make_bench_image SIZE OUT.pam        SIZE x SIZE pixels
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_image SIZE OUT.pam\n");
    return 2;
  }
  const long nSize = std::strtol(argv[1], nullptr, 10);
  if (nSize <= 0 || nSize > 30000) {
    std::fprintf(stderr, "make_bench_image: SIZE must be 1 to 30000\n");
    return 2;
  }
  FILE* pOut = std::fopen(argv[2], "wb");
  if (pOut == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(pOut, "P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", nSize, nSize);
  std::vector<uint8_t> row(static_cast<size_t>(nSize) * 4);
  uint32_t nState = 12345;
  for (long y = 0; y < nSize; ++y) {
    for (long x = 0; x < nSize; ++x) {
      nState = nState * 1664525u + 1013904223u;
      const int nNoise = static_cast<int>(nState >> 29);  // 0 to 7
      uint8_t* p = &row[static_cast<size_t>(x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / nSize + nNoise);
      p[1] = static_cast<uint8_t>(y * 255 / nSize + nNoise);
      p[2] = static_cast<uint8_t>((x + y) * 127 / nSize + nNoise);
      p[3] = static_cast<uint8_t>(((x / 64 + y / 64) & 1) * 40 + nNoise);
    }
    if (std::fwrite(row.data(), 1, row.size(), pOut) != row.size()) {
      std::perror(argv[2]);
      return 1;
    }
  }
  if (std::fclose(pOut) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
