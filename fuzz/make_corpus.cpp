// Writes the fuzzers' seed corpus with the project's own CT builder:
//   make_corpus <folder>        (one subfolder per harness: import, export, pnm, ctheader)
// Import seeds are small valid files for every separation mask with its
// count, every scan direction, odd and even widths, one-pixel-wide and
// one-line files, every fault and request kind of the harness, the
// malformed headers the tests know, and each numeric field at each of its
// limits for every class of scan direction and of separations, each
// followed by the harness's option bytes. Export seeds are option bytes for
// every depth, width parity and palette kind, and every fault at every
// depth. Header seeds are the import seeds' headers, whole and cut; PNM
// seeds are small files of every kind, depth and tuple type, and headers
// whose sizes and maximum values sit at their limits. Image seeds are small
// TIFFs and PNGs, valid ones and hostile ones: tiny files claiming huge
// sizes, decompression bombs, many pages, huge tag counts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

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

// The texts of the count fields at their limits: nothing, one, two,
// negative, the 32-bit bounds, twelve digits, and the counts at which a line
// converted at 32 bits, a host row, a stored line, the host image or the end
// of the image data reach 2^31.
const char* const kLimitCounts[] = {
    "+00000000000", "+00000000001", "+00000000002", "-00000000001", "-02147483648",
    "-02147483649", "+02147483646", "+02147483647", "+02147483648", "999999999999",
    "000000000005", "+99999999999", "+00536870910", "+00536870911", "+00536870912",
    "+00268435455", "+00268435456", "+01073741823", "+01073741824", "+00001048574",
    "+00001048575", "+00268435199", "+00268435200", "   536870910",
};

// Pairs of counts whose product lands at a limit: {lines, pixels}.
const char* const kLimitPairs[][2] = {
    {"+00001048574", "+00000002048"}, {"+00001048575", "+00000002048"},
    {"+00000000768", "+00002796198"}, {"+00000000768", "+00002796200"},
    {"+00000000768", "+00000699048"}, {"+00000000768", "+00000699050"},
    {"+00000000005", "+00268435455"}, {"+00000000005", "+00268435456"},
    {"+00536870911", "+00000000002"}, {"+00536870912", "+00000000002"},
    {"+00536870910", "+00000000001"}, {"+00000000001", "+00536870910"},
    {"+02147483647", "+02147483647"}, {"-00000000003", "-00000000005"},
};

// The texts of the physical size fields at theirs: zero, tiny, huge, beyond
// a double, many digits, resolutions just inside and outside 32 bits.
const char* const kLimitReals[] = {
    "+.00000000E+01", "+.10000000E-99", "+.99999999E+99", "+1E-0000000320", "+1E99999999999",
    "+1E00000000003", "+0000000002E-3", "+10000000.0E+0", "+.13969839E-02", "+.13969838E-02",
    "12345678901234", "-.25400000E+03", "+.25400000E+03", "+.5E+0        ",
};

// Each limit in each numeric field, for every class of scan direction (rows
// or columns, each plain and reversed both ways) and of separations (none,
// grey, one colour, three colours, four): a valid small file with the field
// changed, under a request that varies from seed to seed.
void WriteLimitSeeds(const std::filesystem::path& folder, const std::filesystem::path& headers) {
  struct FIELDS {
    std::string name;
    std::vector<std::pair<int, std::string>> texts;  // offset, text
  };
  std::vector<FIELDS> variants;
  for (const char* pszCount : kLimitCounts) {
    variants.push_back({std::string("lines") + pszCount, {{1056, pszCount}}});
    variants.push_back({std::string("pixels") + pszCount, {{1068, pszCount}}});
  }
  for (const auto& pair : kLimitPairs) {
    variants.push_back({std::string("both") + pair[0] + pair[1], {{1056, pair[0]}, {1068, pair[1]}}});
  }
  for (const char* pszReal : kLimitReals) {
    variants.push_back({std::string("height") + pszReal, {{1028, pszReal}}});
    variants.push_back({std::string("width") + pszReal, {{1042, pszReal}}});
  }
  const uint8_t scans[] = {0, 3, 4, 7};
  const uint8_t masks[] = {0, 8, 2, 7, 15};
  int nSeed = 0;
  for (const FIELDS& variant : variants) {
    for (uint8_t byScan : scans) {
      for (uint8_t byMask : masks) {
        std::vector<uint8_t> file = ValidFile(5, 3, byMask, byScan);
        for (const auto& [nOffset, text] : variant.texts) {
          for (size_t i = 0; i < text.size(); ++i) {
            file[static_cast<size_t>(nOffset) + i] = static_cast<uint8_t>(text[i]);
          }
        }
        // Whole at each depth, a region at the far corner (option byte 7's
        // 0x40), a corner rectangle, a scaled destination, an import that
        // opens the file itself.
        static const uint8_t requests[][8] = {
            {0, 0, 0, 0, 0, 0, 0, 0},          {1, 0, 0, 0, 0, 0, 0, 0},
            {2, 0, 0, 0, 0, 0, 0, 0},          {3, 0, 0, 0, 0, 0, 0, 0},
            {4 | 2, 1, 1, 0, 0, 0, 0, 0x40},   {12, 5, 5, 11, 11, 0, 0, 0},
            {8 | 0x10 | 3, 0, 0, 2, 2, 0, 0, 0}, {0x40 | 4 | 1, 2, 2, 0, 0, 0, 0, 0x40}};
        const uint8_t* r = requests[nSeed % 8];
        WriteSeed(headers, "limit-" + std::to_string(nSeed), {file.begin(), file.begin() + 2048});
        WriteSeed(folder, "limit-" + std::to_string(nSeed++),
                  WithOptions(file, std::vector<uint8_t>(r, r + 8)));
      }
    }
  }
}

// Netpbm and PAM files: each kind with small images at 8 and 16 bits, plain
// and binary, every PAM tuple type, and headers whose sizes or maximum value
// sit at a limit, with little or no data after them.
void WritePnmSeeds(const std::filesystem::path& folder) {
  int nSeed = 0;
  auto write = [&](const std::string& header, size_t cbData) {
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (size_t i = 0; i < cbData; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 5));
    WriteSeed(folder, "pnm-" + std::to_string(nSeed++), bytes);
  };
  for (const char* pszMax : {"1", "255", "256", "65535"}) {
    const size_t cbSample = std::string(pszMax).size() > 3 || std::string(pszMax) == "256" ? 2 : 1;
    write(std::string("P5\n3 2\n") + pszMax + "\n", 6 * cbSample);
    write(std::string("P6 3 2 ") + pszMax + "\n", 18 * cbSample);
    write(std::string("P2\n# a comment\n3 2\n") + pszMax + "\n0 1 0\n1 0 1\n", 0);
    write(std::string("P3\n2 1\n") + pszMax + "\n0 1 0 1 0 1\n", 0);
  }
  const struct {
    const char* pszType;
    int nDepth;
  } types[] = {{"GRAYSCALE", 1},       {"BLACKANDWHITE", 1}, {"GRAYSCALE_ALPHA", 2},
               {"BLACKANDWHITE_ALPHA", 2}, {"RGB", 3},     {"RGB_ALPHA", 4},
               {"CMYK", 4},            {"CMYK_ALPHA", 5},   {"", 2},
               {"", 4},                {"CMYK", 3},         {"PALETTE", 1}};
  for (const auto& type : types) {
    for (const char* pszMax : {"255", "65535"}) {
      std::string header = std::string("P7\nWIDTH 3\nHEIGHT 2\nDEPTH ") + std::to_string(type.nDepth) +
                           "\nMAXVAL " + pszMax + "\n";
      if (*type.pszType != 0) header += std::string("TUPLTYPE ") + type.pszType + "\n";
      header += "ENDHDR\n";
      write(header, static_cast<size_t>(6 * type.nDepth * (pszMax[0] == '6' ? 2 : 1)));
    }
  }
  // Bilevel: binary rows of whole bytes, plain digits.
  write("P4\n10 2\n", 4);
  write("P1\n3 2\n1 0 1\n0 1 0\n", 0);
  // Sizes and maximum values at their limits, with a few bytes of data.
  const char* const sizes[] = {"0 1", "1 0", "1 1", "4294967295 1", "4294967296 1",
                               "2147483647 1", "2147483648 2", "65536 65536", "65536 32768",
                               "46341 46341", "715827883 1", "1 4294967295",
                               "99999999999999999999 1"};
  for (const char* pszSize : sizes) {
    for (const char* pszKind : {"P5", "P6", "P2", "P4"}) {
      write(std::string(pszKind) + "\n" + pszSize + "\n255\n", 16);
    }
    std::string pam = std::string("P7\nWIDTH ") + pszSize + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
    pam.replace(pam.find(' ', 9), 1, "\nHEIGHT ");
    write(pam, 16);
  }
  for (const char* pszMax : {"0", "65536", "4294967295", "4294967296"}) {
    write(std::string("P5 1 1 ") + pszMax + "\n", 2);
  }
  // Cut and malformed headers.
  for (const char* pszHeader :
       {"P5", "P5\n3", "P5\n3 2", "P5\n3 2\n255", "P7\nWIDTH 3\n", "P7\nWIDTH x\nENDHDR\n",
        "P1\n1 1\n1\n", "P4\n8 1\n", "P9\n1 1\n255\n", "P5\n#\n1 1 255\n",
        "P7\n#c\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR"}) {
    write(pszHeader, 1);
  }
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

void Put16(std::vector<uint8_t>* pBytes, uint32_t n) {
  pBytes->push_back(static_cast<uint8_t>(n));
  pBytes->push_back(static_cast<uint8_t>(n >> 8));
}

void Put32(std::vector<uint8_t>* pBytes, uint32_t n) {
  Put16(pBytes, n & 0xFFFF);
  Put16(pBytes, n >> 16);
}

void PutBig32(std::vector<uint8_t>* pBytes, uint32_t n) {
  for (int nShift = 24; nShift >= 0; nShift -= 8) pBytes->push_back(static_cast<uint8_t>(n >> nShift));
}

struct TIFFTAG {
  uint16_t nTag, nType;  // 3 SHORT, 4 LONG
  uint32_t nCount, nValue;  // nValue: the value itself, or where the values are
};

// A little-endian TIFF: directories of the tags given, one after the other,
// each linking to the next, then the data.
std::vector<uint8_t> BuildTiff(const std::vector<std::vector<TIFFTAG>>& pages, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file = {'I', 'I', 42, 0};
  Put32(&file, 8);
  uint32_t nAt = 8;
  for (size_t p = 0; p < pages.size(); ++p) {
    const uint32_t cbDirectory = 2 + 12 * static_cast<uint32_t>(pages[p].size()) + 4;
    Put16(&file, static_cast<uint32_t>(pages[p].size()));
    for (const TIFFTAG& tag : pages[p]) {
      Put16(&file, tag.nTag);
      Put16(&file, tag.nType);
      Put32(&file, tag.nCount);
      Put32(&file, tag.nValue);
    }
    nAt += cbDirectory;
    Put32(&file, p + 1 < pages.size() ? nAt : 0);
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// One image's tags, its one strip (or tile) at byte nDataAt.
std::vector<TIFFTAG> ImageTags(uint32_t nWidth, uint32_t nHeight, uint16_t nBits, uint16_t nSamples,
                               uint16_t nPhotometric, uint16_t nCompression, uint32_t nDataAt, uint32_t cbData) {
  return {{256, 4, 1, nWidth},       {257, 4, 1, nHeight},      {258, 3, 1, nBits},
          {259, 3, 1, nCompression}, {262, 3, 1, nPhotometric}, {273, 4, 1, nDataAt},
          {277, 3, 1, nSamples},     {278, 4, 1, nHeight},      {279, 4, 1, cbData}};
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
  uLongf cbCompressed = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> compressed(cbCompressed);
  compress2(compressed.data(), &cbCompressed, bytes.data(), static_cast<uLong>(bytes.size()), 9);
  compressed.resize(cbCompressed);
  return compressed;
}

void AppendChunk(std::vector<uint8_t>* pFile, const char* pszType, const std::vector<uint8_t>& data) {
  PutBig32(pFile, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> typed(pszType, pszType + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  pFile->insert(pFile->end(), typed.begin(), typed.end());
  PutBig32(pFile, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

std::vector<uint8_t> BuildPng(uint32_t nWidth, uint32_t nHeight, uint8_t nBits, uint8_t nColourType,
                              uint8_t nInterlace, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(&header, nWidth);
  PutBig32(&header, nHeight);
  header.insert(header.end(), {nBits, nColourType, 0, 0, nInterlace});
  AppendChunk(&file, "IHDR", header);
  if (nColourType == 3) AppendChunk(&file, "PLTE", {0, 0, 0, 255, 255, 255});
  AppendChunk(&file, "IDAT", Deflated(rows));
  AppendChunk(&file, "IEND", {});
  return file;
}

void WriteImageSeeds(const std::filesystem::path& folder) {
  int nSeed = 0;
  auto write = [&](const std::vector<uint8_t>& bytes) { WriteSeed(folder, "image-" + std::to_string(nSeed++), bytes); };
  // Small valid images of each kind; the data follows one directory of nine tags.
  const uint32_t nDataAt = 8 + 2 + 9 * 12 + 4;
  for (const auto& kind : {std::pair<uint16_t, uint16_t>{1, 1}, {3, 2}, {4, 5}, {1, 3}}) {
    for (uint16_t nBits : {uint16_t{1}, uint16_t{8}, uint16_t{16}}) {
      const uint32_t cbData = 4u * 3 * kind.first * nBits / 8 + 1;
      std::vector<uint8_t> data(cbData);
      for (uint32_t i = 0; i < cbData; ++i) data[i] = static_cast<uint8_t>(i * 29 + 3);
      write(BuildTiff({ImageTags(4, 3, nBits, kind.first, kind.second, 1, nDataAt, cbData)}, data));
    }
  }
  for (uint8_t nColourType : {uint8_t{0}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{6}}) {
    const uint32_t nChannels = nColourType == 2 ? 3 : nColourType == 4 ? 2 : nColourType == 6 ? 4 : 1;
    std::vector<uint8_t> rows;
    for (int y = 0; y < 3; ++y) {
      rows.push_back(static_cast<uint8_t>(y));  // filter type
      for (uint32_t i = 0; i < 4 * nChannels; ++i) rows.push_back(static_cast<uint8_t>(i * 41 + y));
    }
    write(BuildPng(4, 3, 8, nColourType, 0, rows));
    write(BuildPng(4, 3, 8, nColourType, 1, rows));
  }
  // Tiny files claiming huge images.
  for (const auto& size : {std::pair<uint32_t, uint32_t>{2147483647, 1}, {1, 1000000000}, {300000000, 1},
                           {46341, 46341}, {65536, 65536}, {4294967295u, 1}}) {
    write(BuildTiff({ImageTags(size.first, size.second, 8, 1, 1, 1, nDataAt, 4)}, {1, 2, 3, 4}));
    write(BuildTiff({ImageTags(size.first, size.second, 8, 3, 6, 1, nDataAt, 4)}, {1, 2, 3, 4}));
    write(BuildPng(size.first, size.second, 8, 2, 0, {0, 1, 2, 3}));
    write(BuildPng(size.first, size.second, 8, 0, 1, {0, 1}));
  }
  // Decompression bombs: deflate and zstd strips claiming a gigapixel, and
  // an IDAT that inflates far beyond its one row.
  write(BuildTiff({ImageTags(40000, 40000, 8, 1, 1, 8, nDataAt, 4)}, {0x78, 0x9C, 0x03, 0x00}));
  write(BuildTiff({ImageTags(30000, 30000, 8, 1, 1, 50000, nDataAt, 4)}, {0x28, 0xB5, 0x2F, 0xFD}));
  write(BuildPng(1, 1, 8, 0, 0, std::vector<uint8_t>(1 << 20, 0)));
  // Many pages, and a directory linking back to itself.
  std::vector<std::vector<TIFFTAG>> pages(300, ImageTags(1, 1, 8, 1, 1, 1, 0, 1));
  const uint32_t nPixelAt = 8 + static_cast<uint32_t>(pages.size()) * (2 + 9 * 12 + 4);
  for (std::vector<TIFFTAG>& page : pages) page[5].nValue = nPixelAt;
  write(BuildTiff(pages, {77}));
  std::vector<uint8_t> loop = BuildTiff({ImageTags(1, 1, 8, 1, 1, 1, nDataAt, 1)}, {77});
  loop[nDataAt - 4] = 8;  // the link back to the first directory
  write(loop);
  // Huge tag counts: strip offsets and bits per sample claiming 2^30 values.
  std::vector<TIFFTAG> counted = ImageTags(4, 4, 8, 1, 1, 1, nDataAt, 16);
  counted[5].nCount = 1u << 30;
  write(BuildTiff({counted}, std::vector<uint8_t>(16, 9)));
  counted = ImageTags(4, 4, 8, 1, 1, 1, nDataAt, 16);
  counted[2].nCount = 0x40000000;
  write(BuildTiff({counted}, std::vector<uint8_t>(16, 9)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  for (const char* pszHarness : {"import", "export", "pnm", "image", "ctheader"}) {
    std::filesystem::create_directories(root / pszHarness);
  }
  WriteImportSeeds(root / "import");
  WriteLimitSeeds(root / "import", root / "ctheader");
  WriteExportSeeds(root / "export");
  WritePnmSeeds(root / "pnm");
  WriteImageSeeds(root / "image");
  // The import seeds' headers, whole and cut, for the header readers.
  for (const auto& entry : std::filesystem::directory_iterator(root / "import")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("limit-", 0) == 0) continue;  // written above
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() > 2048) bytes.resize(2048);
    WriteSeed(root / "ctheader", name, bytes);
    if (name.rfind("malformed-", 0) == 0 && bytes.size() == 2048) {
      bytes.resize(2047);
      WriteSeed(root / "ctheader", name + "-cut", bytes);
    }
  }
  std::printf("%d seeds written\n", g_nWritten);
  return 0;
}
