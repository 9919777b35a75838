// What ctconv makes of what libtiff and libpng hand it: sizes at their
// limits, every sample format, planes and tiles, from small files built here
// byte by byte. Each converts to the CT image it holds or fails with one line
// naming its reason; none crashes or leaves a file behind. Hostile files of
// every input format end small and soon: refused by what they claim, or
// converted within the memory budget.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ct_builder.h"
#include "tests/tools/test_images.h"

namespace {

void Put16(std::vector<uint8_t>* pBytes, uint32_t n) {
  pBytes->push_back(static_cast<uint8_t>(n));
  pBytes->push_back(static_cast<uint8_t>(n >> 8));
}

void Put32(std::vector<uint8_t>* pBytes, uint32_t n) {
  Put16(pBytes, n & 0xFFFF);
  Put16(pBytes, n >> 16);
}

// A little-endian TIFF of one image: the directory, then the data, split
// evenly into one strip per plane, or into the tiles of each plane; the file
// then cut by cbCut bytes.
struct TIFFSPEC {
  uint32_t nWidth = 1, nHeight = 1;
  uint16_t nBits = 8, nSamples = 1, nPhotometric = 1;  // 1: black is zero
  uint16_t nPlanar = 1, nFormat = 1, nExtra = 0, nInkSet = 1;
  uint16_t nCompression = 1, nExtraType = 2;  // none; unassociated alpha
  uint16_t nOrientation = 1;  // rows from the top
  uint32_t nTileWidth = 0, nTileLength = 0;  // 0: stripped
  std::vector<uint8_t> data;
  size_t cbCut = 0;
};

std::vector<uint8_t> BuildTiff(const TIFFSPEC& spec) {
  struct ENTRY {
    uint16_t nTag, nType;
    std::vector<uint32_t> values;
  };
  const uint16_t SHORT = 3, LONG = 4;
  const uint32_t nPlanes = spec.nPlanar == 2 ? spec.nSamples : 1;
  uint32_t nChunks = nPlanes;
  if (spec.nTileWidth != 0) {
    nChunks *= ((spec.nWidth + spec.nTileWidth - 1) / spec.nTileWidth) *
               ((spec.nHeight + spec.nTileLength - 1) / spec.nTileLength);
  }
  const uint32_t cbChunk = static_cast<uint32_t>(spec.data.size()) / nChunks;
  const std::vector<uint32_t> bits(spec.nSamples, spec.nBits), formats(spec.nSamples, spec.nFormat);
  std::vector<uint32_t> offsets(nChunks), counts(nChunks, cbChunk);
  std::vector<ENTRY> entries = {
      {256, LONG, {spec.nWidth}},       {257, LONG, {spec.nHeight}}, {258, SHORT, bits},
      {259, SHORT, {spec.nCompression}}, {262, SHORT, {spec.nPhotometric}},
      {277, SHORT, {spec.nSamples}},    {284, SHORT, {spec.nPlanar}}, {339, SHORT, formats}};
  if (spec.nTileWidth == 0) {
    entries.push_back({273, LONG, offsets});
    entries.push_back({278, LONG, {spec.nHeight}});
    entries.push_back({279, LONG, counts});
  } else {
    entries.push_back({322, LONG, {spec.nTileWidth}});
    entries.push_back({323, LONG, {spec.nTileLength}});
    entries.push_back({324, LONG, offsets});
    entries.push_back({325, LONG, counts});
  }
  if (spec.nPhotometric == 5) entries.push_back({332, SHORT, {spec.nInkSet}});
  if (spec.nOrientation != 1) entries.push_back({274, SHORT, {spec.nOrientation}});
  if (spec.nExtra != 0) entries.push_back({338, SHORT, std::vector<uint32_t>(spec.nExtra, spec.nExtraType)});
  std::sort(entries.begin(), entries.end(),
            [](const ENTRY& a, const ENTRY& b) { return a.nTag < b.nTag; });
  auto BytesOf = [&](const ENTRY& entry) {
    return (entry.nType == SHORT ? 2u : 4u) * static_cast<uint32_t>(entry.values.size());
  };
  // Values of more than four bytes follow the directory, the data them.
  const uint32_t nExtraAt = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  uint32_t cbExtra = 0;
  for (const ENTRY& entry : entries) cbExtra += BytesOf(entry) > 4 ? BytesOf(entry) : 0;
  for (uint32_t i = 0; i < nChunks; ++i) offsets[i] = nExtraAt + cbExtra + i * cbChunk;
  for (ENTRY& entry : entries) {
    if (entry.nTag == 273 || entry.nTag == 324) entry.values = offsets;
  }

  std::vector<uint8_t> file = {'I', 'I', 42, 0};
  Put32(&file, 8);
  std::vector<uint8_t> extra;
  Put16(&file, static_cast<uint32_t>(entries.size()));
  for (const ENTRY& entry : entries) {
    const uint32_t cbValue = BytesOf(entry);
    Put16(&file, entry.nTag);
    Put16(&file, entry.nType);
    Put32(&file, static_cast<uint32_t>(entry.values.size()));
    std::vector<uint8_t>* pTarget = cbValue <= 4 ? &file : &extra;
    if (cbValue > 4) Put32(&file, nExtraAt + static_cast<uint32_t>(extra.size()));
    for (uint32_t nValue : entry.values) {
      if (entry.nType == SHORT) Put16(pTarget, nValue); else Put32(pTarget, nValue);
    }
    for (uint32_t cb = cbValue; cb < 4; ++cb) file.push_back(0);
  }
  Put32(&file, 0);
  file.insert(file.end(), extra.begin(), extra.end());
  file.insert(file.end(), spec.data.begin(), spec.data.end());
  file.resize(file.size() - std::min(spec.cbCut, file.size()));
  return file;
}

void PutBig32(std::vector<uint8_t>* pBytes, uint32_t n) {
  for (int nShift = 24; nShift >= 0; nShift -= 8) pBytes->push_back(static_cast<uint8_t>(n >> nShift));
}

// The IDAT of a PNG from BuildPng cut into pieces of its data (an empty
// one among them); with nBadCrc, that piece's CRC broken; with bSecondRun,
// a tEXt between the first piece and the rest.
std::vector<uint8_t> SplitIdat(const std::vector<uint8_t>& png, int nPieces, int nBadCrc = -1, bool bSecondRun = false) {
  size_t nAt = 8;
  std::vector<uint8_t> file(png.begin(), png.begin() + 8);
  while (nAt < png.size()) {
    const size_t cbData = size_t{png[nAt]} << 24 | size_t{png[nAt + 1]} << 16 | size_t{png[nAt + 2]} << 8 | png[nAt + 3];
    const std::string type(png.begin() + static_cast<long>(nAt) + 4, png.begin() + static_cast<long>(nAt) + 8);
    const std::vector<uint8_t> data(png.begin() + static_cast<long>(nAt) + 8,
                                    png.begin() + static_cast<long>(nAt + 8 + cbData));
    nAt += 12 + cbData;
    if (type != "IDAT") {
      AppendPngChunk(&file, type.c_str(), data);
      continue;
    }
    for (int i = 0; i < nPieces; ++i) {
      const size_t nFrom = data.size() * i / nPieces;
      const size_t nTo = data.size() * (i + 1) / nPieces;
      AppendPngChunk(&file, "IDAT", std::vector<uint8_t>(data.begin() + static_cast<long>(nFrom),
                                                         data.begin() + static_cast<long>(nTo)));
      if (i == nBadCrc) file.back() ^= 1;
      if (i == 0) AppendPngChunk(&file, "IDAT", {});
      if (i == 0 && bSecondRun) AppendPngChunk(&file, "tEXt", {'a', 0, 'b'});
    }
  }
  return file;
}

// A PNG of the given header fields whose IDAT holds the rows given (each
// with its filter byte), compressed.
std::vector<uint8_t> BuildPng(uint32_t nWidth, uint32_t nHeight, uint8_t nBits, uint8_t nColourType,
                              uint8_t nInterlace, const std::vector<uint8_t>& rows,
                              const std::vector<uint8_t>& palette = {}) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(&header, nWidth);
  PutBig32(&header, nHeight);
  header.insert(header.end(), {nBits, nColourType, 0, 0, nInterlace});
  AppendPngChunk(&file, "IHDR", header);
  if (!palette.empty()) AppendPngChunk(&file, "PLTE", palette);
  uLongf cbCompressed = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> compressed(cbCompressed);
  compress2(compressed.data(), &cbCompressed, rows.data(), static_cast<uLong>(rows.size()), 9);
  compressed.resize(cbCompressed);
  AppendPngChunk(&file, "IDAT", compressed);
  AppendPngChunk(&file, "IEND", {});
  return file;
}

PIXELS Image(int nWidth, int nHeight, int nChannels, std::vector<uint8_t> samples) {
  PIXELS pixels;
  pixels.nWidth = nWidth;
  pixels.nHeight = nHeight;
  pixels.nChannels = nChannels;
  pixels.samples = std::move(samples);
  return pixels;
}

struct IMAGECASE {
  const char* pszName;  // with the extension ctconv reads it by
  std::vector<uint8_t> file;
  const char* pszReason;  // null: converts to expected
  PIXELS expected;        // grey, RGB, or CMYK ink
};

TIFFSPEC Tiff(uint32_t nWidth, uint32_t nHeight, uint16_t nBits, uint16_t nSamples,
              uint16_t nPhotometric, std::vector<uint8_t> data) {
  TIFFSPEC spec;
  spec.nWidth = nWidth;
  spec.nHeight = nHeight;
  spec.nBits = nBits;
  spec.nSamples = nSamples;
  spec.nPhotometric = nPhotometric;
  spec.data = std::move(data);
  return spec;
}

std::vector<IMAGECASE> Cases() {
  std::vector<IMAGECASE> cases;
  const PIXELS none;
  // Sizes.
  cases.push_back({"grey-1x1.tif", BuildTiff(Tiff(1, 1, 8, 1, 1, {77})), nullptr, Image(1, 1, 1, {77})});
  cases.push_back({"width-0.tif", BuildTiff(Tiff(0, 1, 8, 1, 1, {1})), "not a readable TIFF file", none});
  cases.push_back({"width-4294967295.tif", BuildTiff(Tiff(UINT32_MAX, 1, 8, 1, 1, {1, 2})),
                   "image is too large", none});
  cases.push_back({"width-2147483647.tif", BuildTiff(Tiff(INT32_MAX, 1, 8, 1, 1, {1, 2})),
                   "ImageWidth 2147483647 and ImageLength 1, 1 sample of 8 bits: 2.0 GiB of samples, more than the "
                   "file's 148 bytes can hold\n",
                   none});
  cases.push_back({"46341-square.tif", BuildTiff(Tiff(46341, 46341, 8, 1, 1, {1, 2})),
                   "image is too large", none});
  cases.push_back({"46340-square.tif", BuildTiff(Tiff(46340, 46340, 8, 1, 1, {1, 2})), "can hold",
                   none});
  cases.push_back({"rgb-65536x32768.tif", BuildTiff(Tiff(65536, 32768, 8, 3, 2, {1, 2, 3})),
                   "image is too large", none});
  {
    TIFFSPEC spec = Tiff(4, 4, 8, 1, 1, std::vector<uint8_t>(16, 7));
    spec.cbCut = 13;
    cases.push_back({"strip-cut.tif", BuildTiff(spec), "cannot read a row", none});
  }
  // Sample formats: 16 bits scaled, bilevel and signed through libtiff's
  // rendering, floating point refused.
  cases.push_back({"grey-16.tif", BuildTiff(Tiff(2, 1, 16, 1, 1, {0x34, 0x12, 0xFF, 0xFF})), nullptr,
                   Image(2, 1, 1, {0x12, 255})});
  cases.push_back({"bilevel.tif", BuildTiff(Tiff(8, 1, 1, 1, 1, {0xA5})), nullptr,
                   Image(8, 1, 1, {255, 0, 255, 0, 0, 255, 0, 255})});
  {
    // Floating-point samples of 0 to 1, clipped; NaN is black.
    TIFFSPEC spec = Tiff(3, 1, 32, 1, 1, {0, 0, 0, 0x3F, 0, 0, 0, 0x40, 0, 0, 0xC0, 0x7F});  // 0.5, 2, NaN
    spec.nFormat = 3;
    cases.push_back({"grey-float-32.tif", BuildTiff(spec), nullptr, Image(3, 1, 1, {128, 255, 0})});
    spec = Tiff(2, 1, 16, 1, 1, {0, 0x3C, 0, 0x38});  // halves 1 and 0.5
    spec.nFormat = 3;
    cases.push_back({"grey-float-16.tif", BuildTiff(spec), nullptr, Image(2, 1, 1, {255, 128})});
    spec = Tiff(2, 1, 64, 1, 1, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F});  // -1, 0.25
    spec.nFormat = 3;
    cases.push_back({"grey-float-64.tif", BuildTiff(spec), nullptr, Image(2, 1, 1, {0, 64})});
    spec = Tiff(1, 1, 64, 1, 1, std::vector<uint8_t>(8, 0));
    spec.nFormat = 6;
    cases.push_back({"grey-complex.tif", BuildTiff(spec), "a TIFF of 64-bit complex floating-point grey (BitsPerSample 64",
                     none});
    // Layouts libtiff's rendering refuses, in ctconv's words.
    cases.push_back({"rgb-4.tif", BuildTiff(Tiff(2, 1, 4, 3, 2, {0x12, 0x34, 0x56})),
                     "unsupported image: a TIFF of 4-bit RGB (BitsPerSample 4, SamplesPerPixel 3, SampleFormat 1 "
                     "unsigned integer, Photometric 2 RGB, PlanarConfiguration 1) is not one ctconv reads\n",
                     none});
    spec = Tiff(4, 1, 2, 3, 2, {0x12, 0x34, 0x56});
    spec.nPlanar = 2;
    cases.push_back({"rgb-2-planes.tif", BuildTiff(spec), "a TIFF of 2-bit planar RGB (", none});
    spec = Tiff(2, 1, 8, 1, 1, {0x10, 0xF0});
    spec.nFormat = 2;
    cases.push_back({"grey-signed.tif", BuildTiff(spec), nullptr, Image(2, 1, 1, {0x10, 0xF0})});
  }
  // Planes, alpha, inks and tiles.
  {
    TIFFSPEC spec = Tiff(2, 1, 8, 3, 2, {10, 20, 30, 40, 50, 60});  // R R G G B B
    spec.nPlanar = 2;
    cases.push_back({"rgb-planes.tif", BuildTiff(spec), nullptr,
                     Image(2, 1, 3, {10, 30, 50, 20, 40, 60})});
    spec = Tiff(1, 1, 16, 4, 5, {0, 0x10, 0, 0x20, 0, 0x30, 0, 0x40});
    spec.nPlanar = 2;
    cases.push_back({"cmyk-planes-16.tif", BuildTiff(spec), nullptr,
                     Image(1, 1, 4, {0x10, 0x20, 0x30, 0x40})});
    spec = Tiff(1, 1, 8, 4, 2, {200, 100, 0, 0});  // unassociated alpha 0: white paper
    spec.nExtra = 1;
    cases.push_back({"rgb-alpha.tif", BuildTiff(spec), nullptr, Image(1, 1, 3, {255, 255, 255})});
    spec.nExtraType = 0;  // unspecified: alpha all the same
    cases.push_back({"rgb-unspecified-extra.tif", BuildTiff(spec), nullptr, Image(1, 1, 3, {255, 255, 255})});
    spec.nExtraType = 2;
    spec = Tiff(1, 1, 8, 5, 5, {1, 2, 3, 4, 5});
    spec.nInkSet = 2;
    cases.push_back({"five-inks.tif", BuildTiff(spec), "separated TIFF without exactly four CMYK inks",
                     none});
    // Four tiles of 16 x 16 over 20 x 20, each of its own level; the edge
    // tiles stand out of the image.
    spec = Tiff(20, 20, 8, 1, 1, {});
    for (uint8_t byTile : {10, 20, 30, 40}) spec.data.insert(spec.data.end(), 256, byTile);
    spec.nTileWidth = spec.nTileLength = 16;
    std::vector<uint8_t> tiled;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) tiled.push_back(static_cast<uint8_t>(10 + 10 * (x / 16) + 20 * (y / 16)));
    }
    cases.push_back({"tiled-grey.tif", BuildTiff(spec), nullptr, Image(20, 20, 1, tiled)});
    spec.cbCut = 700;
    cases.push_back({"tiled-grey-cut.tif", BuildTiff(spec), "cannot read a tile", none});
    spec = Tiff(16, 16, 8, 4, 5, std::vector<uint8_t>(1024, 9));
    spec.nTileWidth = spec.nTileLength = 16;
    spec.cbCut = 0;
    cases.push_back({"tiled-cmyk.tif", BuildTiff(spec), nullptr,
                     Image(16, 16, 4, std::vector<uint8_t>(1024, 9))});
    spec = Tiff(2147483632, 1, 8, 1, 1, std::vector<uint8_t>(16, 9));
    spec.nTileWidth = 2147483632;
    spec.nTileLength = 16;
    cases.push_back({"tile-2147483632-wide.tif", BuildTiff(spec), "image is too large", none});
  }
  // PNG: the largest width libpng takes, one beyond, sizes beyond 2 GiB,
  // 16-bit samples, alpha, palettes and interlacing.
  cases.push_back({"grey-1x1.png", BuildPng(1, 1, 8, 0, 0, {0, 77}), nullptr, Image(1, 1, 1, {77})});
  cases.push_back({"width-2147483647.png", BuildPng(INT32_MAX, 1, 8, 0, 0, {0, 1}),
                   "image is too large: IHDR width 2147483647 and height 1: 2.0 GiB of samples, more than the "
                   "file's 67 bytes can hold\n",
                   none});
  cases.push_back({"width-2147483648.png", BuildPng(0x80000000u, 1, 8, 0, 0, {0, 1}),
                   "cannot decode the image", none});
  cases.push_back({"rgb-65536x32768.png", BuildPng(65536, 32768, 8, 2, 0, {0, 1, 2, 3}),
                   "image is too large", none});
  cases.push_back({"rgb-16.png", BuildPng(1, 1, 16, 2, 0, {0, 0x12, 0x34, 0x80, 0, 0xFF, 0xFF}),
                   nullptr, Image(1, 1, 3, {0x12, 0x80, 0xFF})});
  cases.push_back({"grey-alpha-16.png", BuildPng(1, 1, 16, 4, 0, {0, 0, 0, 0, 0}), nullptr,
                   Image(1, 1, 1, {255})});
  cases.push_back({"palette-1.png", BuildPng(3, 1, 1, 3, 0, {0, 0xA0}, {0, 0, 0, 255, 255, 255}),
                   nullptr, Image(3, 1, 1, {255, 0, 255})});
  {
    // The image data in several chunks, whole or not: the same rows or the
    // same failure whether it is inflated at once or a chunk at a time.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> samples;
    for (int y = 0; y < 40; ++y) {
      rows.push_back(0);
      for (int x = 0; x < 30; ++x) {
        rows.push_back(static_cast<uint8_t>(x * 7 + y * 13));
        samples.push_back(rows.back());
      }
    }
    const std::vector<uint8_t> png = BuildPng(30, 40, 8, 0, 0, rows);
    cases.push_back({"idat-pieces.png", SplitIdat(png, 4), nullptr, Image(30, 40, 1, samples)});
    cases.push_back({"idat-bad-crc.png", SplitIdat(png, 4, 2), "CRC error", none});
    cases.push_back({"idat-two-runs.png", SplitIdat(png, 4, -1, true), "Not enough image data", none});
    std::vector<uint8_t> extra = rows;
    extra.insert(extra.end(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                               24, 25, 26, 27, 28, 29, 30});
    cases.push_back({"idat-row-too-many.png", BuildPng(30, 40, 8, 0, 0, extra), nullptr, Image(30, 40, 1, samples)});
    cases.push_back({"idat-row-short.png", BuildPng(30, 40, 8, 0, 0, std::vector<uint8_t>(rows.begin(), rows.end() - 31)),
                     "Not enough image data", none});
  }
  {
    // Adam7 passes of a 2 x 2 grey image: (0,0), then (1,0), then row 1.
    cases.push_back({"interlaced.png", BuildPng(2, 2, 8, 0, 1, {0, 10, 0, 20, 0, 30, 40}), nullptr,
                     Image(2, 2, 1, {10, 20, 30, 40})});
  }
  return cases;
}

TEST(CtconvImageLimits, EachConvertsOrFailsWithOneLine) {
  for (const IMAGECASE& c : Cases()) {
    SCOPED_TRACE(c.pszName);
    SCRATCHDIR dir;
    WriteBytes(dir.Path(c.pszName), c.file);
    const RUNRESULT run = RunCtconv({dir.Path(c.pszName), dir.Path("out.ct")});
    if (c.pszReason != nullptr) {
      EXPECT_EQ(run.nExitStatus, 1) << run.err;
      EXPECT_EQ(run.err.rfind("ctconv: " + dir.Path(c.pszName) + ": ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.pszReason), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.pszName});
      continue;
    }
    ASSERT_EQ(run.nExitStatus, 0) << run.err;
    PIXELS ct = DecodeCt(ReadBytes(dir.Path("out.ct")));
    if (c.expected.nChannels == 3) ct = RgbFromCmykInk(ct);
    EXPECT_EQ(ComparePixels(c.expected, ct), "");
  }
}

// A TIFF of nPages pages of one grey pixel each, page p of level p % 256,
// each directory linking to the next.
std::vector<uint8_t> BuildManyPageTiff(uint32_t nPages) {
  std::vector<uint8_t> file = {'I', 'I', 42, 0};
  Put32(&file, 8);
  const uint32_t cbPage = 2 + 7 * 12 + 4 + 4;  // directory, link, the pixel padded
  for (uint32_t p = 0; p < nPages; ++p) {
    const uint32_t nAt = 8 + p * cbPage;
    const uint32_t nPixelAt = nAt + cbPage - 4;
    Put16(&file, 7);
    const uint32_t entries[7][3] = {{256, 4, 1}, {257, 4, 1}, {258, 3, 8}, {262, 3, 1},
                                    {273, 4, nPixelAt}, {278, 4, 1}, {279, 4, 1}};
    for (const auto& entry : entries) {
      Put16(&file, entry[0]);
      Put16(&file, entry[1]);
      Put32(&file, 1);
      Put32(&file, entry[2]);
    }
    Put32(&file, p + 1 < nPages ? nAt + cbPage : 0);
    Put32(&file, p % 256);
  }
  return file;
}

// The bytes as a zlib stream.
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes) {
  uLongf cbCompressed = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> compressed(cbCompressed);
  compress2(compressed.data(), &cbCompressed, bytes.data(), static_cast<uLong>(bytes.size()), 9);
  compressed.resize(cbCompressed);
  return compressed;
}

struct HOSTILECASE {
  const char* pszName;  // with the extension ctconv reads it by
  std::vector<uint8_t> file;
  std::vector<std::string> options;
  const char* pszOutput;  // the output's extension
  const char* pszReason;  // null: converts
};

std::vector<HOSTILECASE> HostileCases() {
  std::vector<HOSTILECASE> cases;
  const char* const kHeld = "can hold\n";
  // Tiny files claiming huge images, each as the trials found them.
  cases.push_back({"png-2147483647x1.png", BuildPng(INT32_MAX, 1, 8, 0, 0, {0, 1}), {}, ".ct", kHeld});
  cases.push_back({"png-46080-square.png", BuildPng(46080, 46080, 8, 0, 0, {0, 1}), {}, ".ct", kHeld});
  cases.push_back({"png-interlaced-46080-square.png", BuildPng(46080, 46080, 8, 0, 1, {0, 1}), {}, ".ct", kHeld});
  cases.push_back({"png-300000000x1-rgb.png", BuildPng(300000000, 1, 8, 2, 0, {0, 1, 2, 3}), {}, ".ct", kHeld});
  cases.push_back({"tiff-2147483647x1-grey.tif", BuildTiff(Tiff(INT32_MAX, 1, 8, 1, 1, {1})), {}, ".ct", kHeld});
  cases.push_back({"tiff-1x1000000000.tif", BuildTiff(Tiff(1, 1000000000, 8, 1, 1, {1})), {}, ".ct", kHeld});
  cases.push_back({"tiff-ycbcr-300000000x1.tif", BuildTiff(Tiff(300000000, 1, 8, 3, 6, {1, 2, 3})), {}, ".ct",
                   kHeld});
  TIFFSPEC spec = Tiff(300000000, 1, 8, 3, 2, {1, 2, 3});
  spec.nPlanar = 2;
  cases.push_back({"tiff-planar-300000000x1.tif", BuildTiff(spec), {}, ".ct", kHeld});
  cases.push_back({"tiff-palette-2147483647x1.tif", BuildTiff(Tiff(INT32_MAX, 1, 8, 1, 3, {1})), {}, ".ct",
                   kHeld});
  // Decompression bombs: claims a deflate stream of the file's size cannot
  // reach; a zstd strip of one gigapixel, decoded a row at a time, whose
  // first row is not there.
  spec = Tiff(40000, 40000, 8, 1, 1, {0x78, 0x9C, 0x03, 0x00});
  spec.nCompression = 8;
  cases.push_back({"tiff-deflate-bomb.tif", BuildTiff(spec), {}, ".ct", kHeld});
  spec = Tiff(46340, 46340, 8, 1, 1, {0x28, 0xB5, 0x2F, 0xFD});
  spec.nCompression = 50000;
  cases.push_back({"tiff-zstd-bomb.tif", BuildTiff(spec), {}, ".ct", "cannot read a row"});
  // The budget itself: rows of a file stored bottom first come in bands of
  // whole strips, here one of 46340 rows.
  {
    TIFFSPEC bottomUp = spec;
    bottomUp.nOrientation = 4;
    cases.push_back({"tiff-zstd-bottom-up.tif", BuildTiff(bottomUp), {}, ".ct",
                     "ImageWidth 46340 and ImageLength 46340: decoding needs 2.0 GiB of working memory, more than "
                     "--max-memory's 1 GiB\n"});
  }
  // An IDAT far beyond the rows, and text inflating to 64 MiB: libpng
  // inflates no more than it needs.
  {
    std::vector<uint8_t> rows(64 << 20, 0);
    rows[1] = 77;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendPngChunk(&png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const std::vector<uint8_t> deflated = DeflateBytes(rows);
    text.insert(text.end(), deflated.begin(), deflated.end());
    AppendPngChunk(&png, "zTXt", text);
    AppendPngChunk(&png, "IDAT", deflated);
    AppendPngChunk(&png, "IEND", {});
    cases.push_back({"png-idat-and-text-bomb.png", png, {}, ".ct", nullptr});
  }
  // The budget itself: an interlaced image is held whole.
  cases.push_back({"png-interlaced-budget.png",
                   BuildPng(2000, 1000, 8, 0, 1, std::vector<uint8_t>(1000 * 2001, 0)), {"--max-memory", "1M"},
                   ".ct", "IHDR width 2000 and height 1000, interlaced: decoding needs 1.9 MiB of working memory, "
                          "more than --max-memory's 1 MiB\n"});
  // Huge tag counts: 2^30 strip offsets, or bits per sample, in a file of 162 bytes.
  for (const uint16_t nTag : {uint16_t{273}, uint16_t{258}}) {
    std::vector<uint8_t> file = BuildTiff(Tiff(4, 4, 8, 1, 1, std::vector<uint8_t>(16, 9)));
    for (size_t nAt = 10; nAt + 12 <= file.size() && file[nAt] + 256 * file[nAt + 1] != 0; nAt += 12) {
      if (file[nAt] + 256 * file[nAt + 1] == nTag) file[nAt + 7] = 0x40;  // the count's top byte
    }
    cases.push_back({nTag == 273 ? "tiff-offsets-count.tif" : "tiff-bits-count.tif", file, {}, ".ct",
                     nTag == 273 ? "tag 273 (StripOffsets) claims 1073741825 values, 4.0 GiB, more than the "
                                   "file's 162 bytes can hold\n"
                                 : "tag 258 (BitsPerSample) claims 1073741825 values, 2.0 GiB, more than the "
                                   "file's 162 bytes can hold\n"});
  }
  // Many pages, each read without walking those before it.
  cases.push_back({"tiff-10000-pages.tif", BuildManyPageTiff(10000), {"--page", "9999"}, ".ct", nullptr});
  // Netpbm and CT claims meet the file's length first.
  cases.push_back({"pnm-46000-square.pgm", {'P', '5', ' ', '4', '6', '0', '0', '0', ' ', '4', '6', '0', '0', '0',
                                            ' ', '2', '5', '5', '\n'},
                   {}, ".ct", "file is shorter than its header says"});
  {
    const std::string header = "P5\n400000 1\n255\n";
    std::vector<uint8_t> wide(header.begin(), header.end());
    wide.resize(wide.size() + 400000, 7);
    cases.push_back({"pnm-budget.pgm", wide, {"--max-memory", "1M"}, ".ct",
                     "width 400000 and height 1: decoding needs 1.1 MiB of working memory, more than "
                     "--max-memory's 1 MiB\n"});
  }
  CTFILESPEC ct;
  ct.nPixelsPerLine = 46000;
  ct.nLines = 46000;
  ct.nSeparations = 4;
  ct.bySeparationMask = 15;
  cases.push_back({"ct-46000-square.ct", BuildCtHeader(ct), {}, ".tif", "more than the filter can address"});
  // No separations: the file holds no byte, but its rows must still be made.
  ct.nPixelsPerLine = 536870910;
  ct.nLines = 1;
  ct.nSeparations = 0;
  ct.bySeparationMask = 0;
  cases.push_back({"ct-no-separations.ct", BuildCtHeader(ct), {}, ".tif",
                   "pixels per line 536870910 and line count 1 at depth 32: decoding needs 8.0 GiB of working "
                   "memory, more than --max-memory's 1 GiB\n"});
  return cases;
}

// Each within 64 MiB of memory and a few seconds of processor time (a limit
// that ends the run, not a measured time), with one line for a refusal.
TEST(CtconvImageLimits, HostileFilesEndSmallAndSoon) {
  [[maybe_unused]] constexpr long kMostKiB = 64 << 10;  // not checked under AddressSanitizer
  for (const HOSTILECASE& c : HostileCases()) {
    SCOPED_TRACE(c.pszName);
    SCRATCHDIR dir;
    WriteBytes(dir.Path(c.pszName), c.file);
    std::vector<std::string> args = c.options;
    args.push_back(dir.Path(c.pszName));
    args.push_back(dir.Path(std::string("out") + c.pszOutput));
    const RUNRESULT run = RunCtconvMeasured(args, 5);
    std::printf("  %-34s %6ld KiB %6.3f s  %s", c.pszName, run.nPeakKiB, run.dCpuSeconds,
                run.err.empty() ? "converted\n" : run.err.c_str());
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(run.nPeakKiB, kMostKiB);  // the sanitizer's shadow memory counts too
#endif
    if (c.pszReason == nullptr) {
      EXPECT_EQ(run.nExitStatus, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.nExitStatus, 1) << run.err;
    EXPECT_EQ(run.err.rfind("ctconv: " + dir.Path(c.pszName) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.pszReason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.pszName});
  }
}

// A PNG's image data is inflated at once within half the working memory,
// and read a chunk at a time past it: the same file either way, the second
// without holding the image.
TEST(CtconvImageLimits, PngPastTheInflateCapStreams) {
#if defined(_WIN32) || !defined(CTCONV_HAVE_LIBDEFLATE)
  GTEST_SKIP() << "no peak memory measured, or no inflate at once";
#else
  constexpr uint32_t kWidth = 2000, kHeight = 1500;  // 9 MB of RGB rows, as much deflated
  SCRATCHDIR dir;
  {
    // Gone before ctconv runs: a child's peak memory counts what this process held when it forked.
    std::vector<uint8_t> rows;
    uint32_t nState = 3;
    for (uint32_t y = 0; y < kHeight; ++y) {
      rows.push_back(0);
      for (uint32_t i = 0; i < kWidth * 3; ++i) {
        nState = nState * 1664525u + 1013904223u;
        rows.push_back(static_cast<uint8_t>(nState >> 24));
      }
    }
    WriteBytes(dir.Path("noise.png"), BuildPng(kWidth, kHeight, 8, 2, 0, rows));
  }
  std::filesystem::create_directory(dir.Path("whole"));
  std::filesystem::create_directory(dir.Path("streamed"));
  const RUNRESULT whole = RunCtconvMeasured({dir.Path("noise.png"), dir.Path("whole/out.ct")}, 5);
  const RUNRESULT streamed =
      RunCtconvMeasured({"--max-memory", "8M", dir.Path("noise.png"), dir.Path("streamed/out.ct")}, 5);
  std::printf("  inflated at once %ld KiB, streamed %ld KiB\n", whole.nPeakKiB, streamed.nPeakKiB);
  ASSERT_EQ(whole.nExitStatus, 0) << whole.err;
  ASSERT_EQ(streamed.nExitStatus, 0) << streamed.err;
  EXPECT_EQ(ReadBytes(dir.Path("whole/out.ct")), ReadBytes(dir.Path("streamed/out.ct")));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory counts too
  EXPECT_GT(whole.nPeakKiB, streamed.nPeakKiB + (8 << 10));  // the rows alone are 9 MB
#endif
#endif
}

// Every page of a TIFF of 10,000, each its own CT file, in time that grows
// with the pages: a processor-time limit a cost growing with their square
// (34 s) ends. The outputs go to memory (/dev/shm) where there is one, as
// 10,000 files synced to a disk take seconds of waiting that are not ctconv's.
TEST(CtconvImageLimits, ManyPagesCostInProportion) {
#ifdef _WIN32
  GTEST_SKIP() << "10,000 outputs under Wine take minutes of its own";
#else
  SCRATCHDIR dir;
  WriteBytes(dir.Path("pages.tif"), BuildManyPageTiff(10000));
  std::string shm = "/dev/shm/ctconv_pages_XXXXXX";
  const bool bInMemory = mkdtemp(shm.data()) != nullptr;
  const std::string out = bInMemory ? shm : dir.Path("out");
  const RUNRESULT run = RunCtconvMeasured({"-q", "-o", out, dir.Path("pages.tif")}, 5);
  std::printf("  10,000 pages: %ld KiB, %.3f s of processor time\n", run.nPeakKiB, run.dCpuSeconds);
  EXPECT_EQ(run.nExitStatus, 0) << run.err;
  size_t nOutputs = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(out, error)) nOutputs += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(nOutputs, 10000u);
  EXPECT_EQ(DecodeCt(ReadBytes(out + "/pages-9999.ct")).samples, std::vector<uint8_t>{9999 % 256});
  std::filesystem::remove_all(out, error);
#endif
}

}  // namespace
