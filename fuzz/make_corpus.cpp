// Writes the fuzzers' seed corpus with the project's own CT builder:
//   make_corpus <import folder> <export folder>
// Import seeds are small valid files for every separation mask with its
// count, every scan direction, odd and even widths, one-pixel-wide and
// one-line files, every fault and request kind of the harness, and the
// malformed headers the tests know, each followed by the harness's option
// bytes. Export seeds are option bytes for every depth, width parity and
// palette kind, and every fault at every depth.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ct_builder.h"

namespace {

int g_nWritten = 0;

void WriteSeed(const std::filesystem::path& folder, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  std::ofstream file(folder / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++g_nWritten;
}

// The import harness's eight option bytes: request, region, fault.
std::vector<uint8_t> ImportOptions(uint8_t byRequest, int8_t nLeft, int8_t nTop, uint8_t byRight,
                                   uint8_t byBottom, uint8_t byFault, uint8_t byFaultAt) {
  return {byRequest, static_cast<uint8_t>(nLeft), static_cast<uint8_t>(nTop), byRight, byBottom,
          byFault, byFaultAt, 0};
}

std::vector<uint8_t> WithOptions(std::vector<uint8_t> file, const std::vector<uint8_t>& options) {
  file.insert(file.end(), options.begin(), options.end());
  return file;
}

int BitsSet(int nMask) { return __builtin_popcount(static_cast<unsigned>(nMask)); }

// A valid file with every separation of the mask present.
std::vector<uint8_t> ValidFile(int nPixels, int nLines, int nMask, int nScan) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixels;
  spec.nLines = nLines;
  spec.nSeparations = static_cast<uint8_t>(BitsSet(nMask));
  spec.bySeparationMask = static_cast<uint8_t>(nMask);
  spec.byScanDirection = static_cast<uint8_t>(nScan);
  return BuildCtFile(spec);
}

void WriteImportSeeds(const std::filesystem::path& folder) {
  int nSeed = 0;
  // depth as opened, 8, 24, 32 x whole, region, scaled.
  for (int nMask = 0; nMask < 16; ++nMask) {
    for (int nScan = 0; nScan < 8; ++nScan) {
      for (int nPixels : {3, 4}) {
        std::vector<uint8_t> file = ValidFile(nPixels, 3 + (nScan & 1), nMask, nScan);
        uint8_t byDepth = static_cast<uint8_t>(nSeed & 3);
        uint8_t byMode = static_cast<uint8_t>((nSeed >> 2) % 3);
        uint8_t byRequest = static_cast<uint8_t>(byDepth | byMode << 2 | ((nSeed >> 4) & 3) << 4);
        WriteSeed(folder, "valid-" + std::to_string(nSeed++),
                  WithOptions(file, ImportOptions(byRequest, 1, 0, 2, 3, 0, 0)));
        // The same file whole at every depth, and scaled up and down.
        if (nPixels == 3) {
          WriteSeed(folder, "valid-" + std::to_string(nSeed++),
                    WithOptions(file, ImportOptions(static_cast<uint8_t>(byDepth ^ 3), 0, 0, 0, 0, 0, 0)));
          WriteSeed(folder, "valid-" + std::to_string(nSeed++),
                    WithOptions(file, ImportOptions(static_cast<uint8_t>(8 | 0x20 | byDepth), 0, 0,
                                                    static_cast<uint8_t>(nMask), 1, 0, 0)));
        }
      }
    }
  }
  // Faults on one colour file and one grey file, each in both storage orders.
  for (uint8_t byScan : {0, 4}) {
    for (uint8_t byMask : {8, 15}) {
      std::vector<uint8_t> file = ValidFile(5, 4, byMask, byScan);
      for (uint8_t byFault = 1; byFault < 8; ++byFault) {
        for (uint8_t byAt : {0, 2, 5}) {
          WriteSeed(folder, "fault-" + std::to_string(nSeed++),
                    WithOptions(file, ImportOptions(0, 0, 0, 0, 0, byFault, byAt)));
        }
      }
      // A region and a scaled destination under each fault of a row, and
      // each allocation of the open and the driver failing in turn.
      for (uint8_t byRequest : {uint8_t{4 | 2}, uint8_t{8 | 0x20 | 3}}) {
        for (uint8_t byFault = 1; byFault < 5; ++byFault) {
          for (uint8_t byAt : {1, 3}) {
            WriteSeed(folder, "fault-" + std::to_string(nSeed++),
                      WithOptions(file, ImportOptions(byRequest, 1, 1, 3, 2, byFault, byAt)));
          }
        }
        for (uint8_t byAt = 0; byAt < 10; ++byAt) {
          WriteSeed(folder, "fault-" + std::to_string(nSeed++),
                    WithOptions(file, ImportOptions(byRequest, 1, 1, 3, 2, 5, byAt)));
        }
      }
      // Cut inside the data.
      std::vector<uint8_t> cut(file.begin(), file.end() - 7);
      WriteSeed(folder, "short-" + std::to_string(nSeed++),
                WithOptions(cut, ImportOptions(0, 0, 0, 0, 0, 0, 0)));
    }
  }

  // One pixel wide, one line high, and a single pixel, stored both ways.
  for (uint8_t byScan : {0, 3, 4, 7}) {
    for (auto [nPixels, nLines] : {std::pair{1, 6}, std::pair{7, 1}, std::pair{1, 1}}) {
      for (uint8_t byMask : {8, 6, 15}) {
        std::vector<uint8_t> file = ValidFile(nPixels, nLines, byMask, byScan);
        uint8_t byDepth = static_cast<uint8_t>(nSeed & 3);
        WriteSeed(folder, "thin-" + std::to_string(nSeed++),
                  WithOptions(file, ImportOptions(byDepth, 0, 0, 0, 0, 0, 0)));
        WriteSeed(folder, "thin-" + std::to_string(nSeed++),
                  WithOptions(file, ImportOptions(static_cast<uint8_t>(byDepth | 8 | 0x10), 0, 0, 4,
                                                  2, 0, 0)));
      }
    }
  }

  // Requests on one colour file and one grey file, both storage orders:
  // corner rectangles (the extreme mode), each scaled flag, an import that
  // opens the file itself, two imports, a second open, a second import.
  for (uint8_t byScan : {1, 6}) {
    for (uint8_t byMask : {8, 15}) {
      std::vector<uint8_t> file = ValidFile(5, 4, byMask, byScan);
      // Indexes into the harness's table of corner values: 0 is INT32_MIN,
      // 4 is -1, 5 is 0, 6 is 1, 7 is 2, 9 is 65536, 10 is INT32_MAX - 1, 11
      // is INT32_MAX.
      const uint8_t corners[][4] = {{0, 0, 11, 11}, {5, 5, 11, 5}, {7, 5, 6, 7}, {4, 4, 5, 5},
                                    {5, 0, 7, 11}, {9, 9, 11, 11}, {5, 5, 6, 9}, {5, 5, 10, 6}};
      for (uint8_t byScaled = 0; byScaled < 4; ++byScaled) {
        for (const auto& corner : corners) {
          std::vector<uint8_t> options = {static_cast<uint8_t>(12 | byScaled << 4), corner[0],
                                          corner[1], corner[2], corner[3], 0, 0, 0};
          WriteSeed(folder, "corner-" + std::to_string(nSeed++), WithOptions(file, options));
        }
      }
      for (uint8_t byScaled = 0; byScaled < 4; ++byScaled) {
        WriteSeed(folder, "flags-" + std::to_string(nSeed++),
                  WithOptions(file, ImportOptions(static_cast<uint8_t>(8 | byScaled << 4 | 2), -1,
                                                  1, 6, 9, 0, 0)));
      }
      const uint8_t requests[][8] = {
          {0x40, 0, 0, 0, 0, 0, 0, 0},    {0x40 | 8, 0, 0, 3, 3, 0, 0, 0},
          {0x80, 1, 1, 3, 2, 0, 0, 0},    {0x80 | 4, 1, 1, 3, 2, 0, 0, 0},
          {4, 0, 0, 0, 0, 0, 0, 0x10},    {4 | 3, 1, 0, 1, 3, 0, 0, 0x20},
          {0x40 | 2, 0, 0, 0, 0, 3, 1, 0}, {0x40, 0, 0, 0, 0, 5, 0, 0}};
      for (const auto& request : requests) {
        WriteSeed(folder, "request-" + std::to_string(nSeed++),
                  WithOptions(file, std::vector<uint8_t>(request, request + 8)));
      }
    }
  }

  // Malformed headers: each a valid grey header with one field changed.
  struct MALFORMED {
    const char* pszName;
    int nOffset;
    std::string bytes;
  };
  const MALFORMED malformed[] = {
      {"lowercase-mark", 80, "ct"},
      {"units-2", 1024, std::string(1, '\x02')},
      {"scan-8", 1080, std::string(1, '\x08')},
      {"mask-16", 1027, std::string(1, '\x10')},
      {"count-5-mask-15", 1025, std::string("\x05\x00\x0f", 3)},
      {"count-3-mask-5", 1025, std::string("\x03\x00\x05", 3)},
      {"count-0-mask-0", 1025, std::string("\x00\x00\x00", 3)},
      {"pixels-zero", 1068, "+00000000000"},
      {"pixels-blank-then-letters", 1068, "   640abcdef"},
      {"pixels-no-digits", 1068, "abcdefghijkl"},
      {"pixels-overflow", 1068, "+99999999999"},
      {"pixels-int32-max", 1068, "+02147483647"},
      {"lines-negative", 1056, "-00000000003"},
      {"lines-int32-min", 1056, "-02147483648"},
      {"lines-huge", 1056, "+01000000000"},
      {"height-real-garbage", 1028, "+.9999999E+99x"},
      {"height-real-negative-exponent", 1028, "+.50000000E-02"},
      {"width-real-zero", 1042, "+.00000000E+01"},
      {"width-real-letter", 1042, "+.2500000xE+01"},
      {"width-real-negative", 1042, "-.25400000E+03"},
      {"height-real-inches", 1024, std::string("\x01", 1)},
      {"no-mark", 81, std::string(1, '\0')},
      {"lines-zero", 1056, "+00000000000"},
      {"pixels-negative", 1068, "-00000000005"},
      {"lines-overflow", 1056, "+99999999999"},
      {"pixels-blank", 1068, "+           "},
  };
  CTFILESPEC grey;
  grey.nPixelsPerLine = 5;
  grey.nLines = 3;
  std::vector<uint8_t> valid = BuildCtFile(grey);
  for (const MALFORMED& row : malformed) {
    std::vector<uint8_t> file = valid;
    for (size_t i = 0; i < row.bytes.size(); ++i) file[static_cast<size_t>(row.nOffset) + i] = static_cast<uint8_t>(row.bytes[i]);
    WriteSeed(folder, std::string("malformed-") + row.pszName, WithOptions(file, ImportOptions(0, 0, 0, 0, 0, 0, 0)));
  }
  std::vector<uint8_t> header(valid.begin(), valid.begin() + 2047);
  WriteSeed(folder, "malformed-header-cut", WithOptions(header, ImportOptions(0, 0, 0, 0, 0, 0, 0)));
  std::vector<uint8_t> headerOnly(valid.begin(), valid.begin() + 2048);
  WriteSeed(folder, "malformed-header-only", WithOptions(headerOnly, ImportOptions(0, 0, 0, 0, 0, 0, 0)));
  // A large image that is all header: every read past it comes back short.
  CTFILESPEC large;
  large.nPixelsPerLine = 1000;
  large.nLines = 1000;
  large.nSeparations = 4;
  large.bySeparationMask = 15;
  WriteSeed(folder, "large-header-only",
            WithOptions(BuildCtHeader(large), ImportOptions(0, 0, 0, 0, 0, 0, 0)));
  large.byScanDirection = 6;
  WriteSeed(folder, "large-transposed-header-only",
            WithOptions(BuildCtHeader(large), ImportOptions(3 | 8, 0, 0, 40, 40, 0, 0)));
  // Image data that ends beyond 32-bit offsets, stored both ways.
  CTFILESPEC huge;
  huge.nPixelsPerLine = 100000;
  huge.nLines = 100000;
  huge.nSeparations = 4;
  huge.bySeparationMask = 15;
  WriteSeed(folder, "huge-header-only",
            WithOptions(BuildCtHeader(huge), ImportOptions(8, 0, 0, 3, 3, 0, 0)));
  huge.nPixelsPerLine = 65536;
  huge.nLines = 65536;
  huge.byScanDirection = 4;
  WriteSeed(folder, "huge-transposed-header-only",
            WithOptions(BuildCtHeader(huge), ImportOptions(8, 0, 0, 3, 3, 0, 0)));
}

void WriteExportSeeds(const std::filesystem::path& folder) {
  int nSeed = 0;
  for (uint8_t byDepth = 0; byDepth < 4; ++byDepth) {
    for (uint8_t byWidth : {1, 2, 3, 4, 7, 16}) {
      for (uint8_t byHeight : {0, 1, 3}) {
        for (uint8_t byPalette = 0; byPalette < 4; ++byPalette) {
          if (byDepth != 0 && byPalette != 0) continue;
          std::vector<uint8_t> body;
          for (int i = 0; i < 300; ++i) body.push_back(static_cast<uint8_t>(i * 53 + byWidth));
          uint8_t byOptions0 = static_cast<uint8_t>(byDepth | byPalette << 3 | ((nSeed & 1) << 5));
          std::vector<uint8_t> options = {byOptions0, byWidth, byHeight, 0, 0, 0,
                                          static_cast<uint8_t>(nSeed % 11),
                                          static_cast<uint8_t>(nSeed % 7)};
          body.insert(body.end(), options.begin(), options.end());
          WriteSeed(folder, "export-" + std::to_string(nSeed++), body);
        }
      }
    }
  }
  // Faults at every depth on images of 5 x 3 and 4 x 3.
  for (uint8_t byDepth = 0; byDepth < 3; ++byDepth) {
    for (uint8_t byWidth : {4, 5}) {
      for (uint8_t byFault = 1; byFault < 7; ++byFault) {
        for (uint8_t byAt : {0, 1, 2}) {
          std::vector<uint8_t> body = {10, 20, 30, 40, 50, 60, 70, 80, 90};
          std::vector<uint8_t> options = {byDepth, byWidth, 3, byFault, byAt, 0, 0, 0};
          body.insert(body.end(), options.begin(), options.end());
          WriteSeed(folder, "export-fault-" + std::to_string(nSeed++), body);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus <import folder> <export folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  std::filesystem::create_directories(argv[2]);
  WriteImportSeeds(argv[1]);
  WriteExportSeeds(argv[2]);
  std::printf("%d seeds written\n", g_nWritten);
  return 0;
}
