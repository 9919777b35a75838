// ctconv's compressions and threads: every TIFF compression and the PNG
// deflate, on images large enough for many jobs in flight, read back with
// libtiff and libpng against the CT file's pixels; more threads give the
// same bytes as one.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>

#include "tests/support/ct_builder.h"
#include "tests/tools/test_images.h"

namespace {

// Smooth tones, flat patches (runs for PackBits) and a little noise, so no
// codec has it easy or trivial.
uint8_t PhotoSample(int nLine, int nSeparation, int nPosition) {
  if ((nPosition / 97 + nLine / 61) % 5 == 0) return static_cast<uint8_t>(40 * nSeparation + 30);
  const double dTone = 128 + 60 * std::sin(nPosition / (40.0 + 7 * nSeparation)) + 50 * std::cos(nLine / 53.0);
  const unsigned nNoise = (static_cast<unsigned>(nLine) * 2654435761u ^ static_cast<unsigned>(nPosition) * 40503u) >> 29;
  return static_cast<uint8_t>(std::lround(dTone) + nNoise);
}

uint16_t TiffTag(const std::string& path, uint32_t nTag) {
  uint16_t nValue = 0;
  TIFF* pTiff = TIFFOpen(path.c_str(), "r");
  if (pTiff == nullptr) return 0;
  TIFFGetFieldDefaulted(pTiff, nTag, &nValue);
  TIFFClose(pTiff);
  return nValue;
}

struct COMPRESSCASE {
  const char* pszFile;  // the CT file of the fixture
  const char* pszExtension;
  std::vector<std::string> options;
  int nChannels;          // of the output
  uint16_t nCompression;  // the TIFF's tag, 0 for PNG
  uint16_t nPredictor;    // 0 for codecs that take none
};

TEST(CtconvCompression, EveryCodecAndThreadCountGivesTheImage) {
  SCRATCHDIR dir;
  // 9 MB of CMYK: nine jobs of about 1 MiB, more than two threads keep in flight.
  CTFILESPEC colour;
  colour.nPixelsPerLine = 1501;
  colour.nLines = 1500;
  colour.nSeparations = 4;
  colour.bySeparationMask = 15;
  colour.sample = PhotoSample;
  WriteBytes(dir.Path("colour.ct"), BuildCtFile(colour));
  // Two pixels wide: a PNG block primed by thousands of rows, the last block short.
  CTFILESPEC thread;
  thread.nPixelsPerLine = 2;
  thread.nLines = 900000;
  thread.sample = PhotoSample;
  WriteBytes(dir.Path("thread.ct"), BuildCtFile(thread));
  // The codecs' extremes: noise fills the LZW table within every strip and
  // leaves PackBits literals alone; a flat image makes the longest strings and runs.
  CTFILESPEC noise;
  noise.nPixelsPerLine = 3001;
  noise.nLines = 700;
  noise.sample = [](int nLine, int, int nPosition) {
    return static_cast<uint8_t>((static_cast<unsigned>(nLine * 3001 + nPosition) * 2654435761u) >> 24);
  };
  WriteBytes(dir.Path("noise.ct"), BuildCtFile(noise));
  CTFILESPEC flat = noise;
  flat.sample = [](int, int, int) { return uint8_t{77}; };
  WriteBytes(dir.Path("flat.ct"), BuildCtFile(flat));

  const COMPRESSCASE cases[] = {
      {"colour.ct", "tif", {}, 4, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {"colour.ct", "tif", {"--compress", "deflate"}, 4, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
      {"colour.ct", "tif", {"--compress", "deflate", "--level", "1"}, 4, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
#ifdef CTCONV_HAVE_ZSTD
      {"colour.ct", "tif", {"--compress", "zstd", "--level", "12"}, 4, COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL},
#endif
      {"colour.ct", "tif", {"--compress", "packbits"}, 4, COMPRESSION_PACKBITS, 0},
      {"colour.ct", "tif", {"--compress", "none"}, 4, COMPRESSION_NONE, 0},
      {"colour.ct", "tif", {"--compress", "lzw", "--depth", "24"}, 3, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {"colour.ct", "png", {}, 3, 0, 0},
      {"colour.ct", "png", {"--level", "9"}, 3, 0, 0},
      {"thread.ct", "png", {"--level", "1"}, 1, 0, 0},
      {"thread.ct", "tif", {"--compress", "deflate"}, 1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
      {"noise.ct", "tif", {}, 1, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {"noise.ct", "tif", {"--compress", "packbits"}, 1, COMPRESSION_PACKBITS, 0},
      {"flat.ct", "tif", {}, 1, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {"flat.ct", "tif", {"--compress", "packbits"}, 1, COMPRESSION_PACKBITS, 0},
  };
  for (const COMPRESSCASE& c : cases) {
    std::string label = std::string(c.pszFile) + " to " + c.pszExtension;
    for (const std::string& option : c.options) label += " " + option;
    const std::vector<uint8_t> ct = ReadBytes(dir.Path(c.pszFile));
    const PIXELS ink = DecodeCt(ct);
    const PIXELS expected = c.nChannels == 3 ? RgbFromCmykInk(ink) : ink;
    std::vector<uint8_t> single;
    for (const char* pszThreads : {"1", "2", "8"}) {
      const std::string output = dir.Path(std::string("out-") + pszThreads + "." + c.pszExtension);
      // Uncompressed strips are written from the rows: --threads is refused there.
      const bool bThreaded = std::find(c.options.begin(), c.options.end(), "none") == c.options.end();
      std::vector<std::string> args = {"-q"};
      if (bThreaded) args.insert(args.end(), {"--threads", pszThreads});
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(dir.Path(c.pszFile));
      args.push_back(output);
      const RUNRESULT run = RunCtconv(args);
      ASSERT_EQ(run.nExitStatus, 0) << label << ", " << pszThreads << " threads: " << run.err;
      if (c.nCompression != 0) {
        EXPECT_EQ(TiffTag(output, TIFFTAG_COMPRESSION), c.nCompression) << label;
        if (c.nPredictor != 0) {
          EXPECT_EQ(TiffTag(output, TIFFTAG_PREDICTOR), c.nPredictor) << label;
        }
      }
      const std::vector<uint8_t> bytes = ReadBytes(output);
      if (single.empty()) {
        single = bytes;
        const PIXELS pixels = c.nCompression != 0 ? ReadTiffPixels(output) : ReadPngPixels(output);
        EXPECT_EQ(ComparePixels(expected, pixels), "") << label;
      } else {
        // The jobs and blocks do not depend on the threads, so neither do the bytes.
        EXPECT_TRUE(bytes == single) << label << ", " << pszThreads << " threads differ from one";
      }
    }
    // Back to CT: the strips decoded on threads give the stored lines back.
    if (c.nCompression != 0) {
      for (const char* pszThreads : {"1", "8"}) {
        const std::string back = dir.Path(std::string("back-") + pszThreads + ".ct");
        const RUNRESULT run = RunCtconv({"-q", "--force", "--threads", pszThreads, dir.Path("out-1.tif"), back});
        ASSERT_EQ(run.nExitStatus, 0) << label << " back, " << pszThreads << " threads: " << run.err;
        const PIXELS backPixels = DecodeCt(ReadBytes(back));
        EXPECT_EQ(ComparePixels(expected, c.nChannels == 3 ? RgbFromCmykInk(backPixels) : backPixels), "")
            << label << " back, " << pszThreads << " threads";
      }
    }
    for (const char* pszThreads : {"1", "2", "8"}) {
      std::remove(dir.Path(std::string("out-") + pszThreads + "." + c.pszExtension).c_str());
    }
  }
}

// A damaged strip in the middle of a TIFF decoded on threads fails the file
// with libtiff's reason and leaves no output, whichever thread met it.
TEST(CtconvCompression, DamagedStripDecodedOnThreadsFails) {
  SCRATCHDIR dir;
  CTFILESPEC colour;
  colour.nPixelsPerLine = 1200;
  colour.nLines = 900;
  colour.nSeparations = 4;
  colour.bySeparationMask = 15;
  colour.sample = PhotoSample;
  WriteBytes(dir.Path("in.ct"), BuildCtFile(colour));
  for (const char* pszCompression : {"lzw", "deflate"}) {
    ASSERT_EQ(RunCtconv({"-q", "--force", "--compress", pszCompression, dir.Path("in.ct"), dir.Path("in.tif")})
                  .nExitStatus,
              0);
    // Strips come first in ctconv's files; the middle of the file is the middle of a strip.
    std::vector<uint8_t> tiff = ReadBytes(dir.Path("in.tif"));
    for (size_t i = tiff.size() / 2; i < tiff.size() / 2 + 64; ++i) tiff[i] = static_cast<uint8_t>(0xFF - tiff[i]);
    WriteBytes(dir.Path("bad.tif"), tiff);
    const RUNRESULT run = RunCtconv({"-q", "--threads", "8", dir.Path("bad.tif"), dir.Path("out.ct")});
    EXPECT_EQ(run.nExitStatus, 1) << pszCompression;
    EXPECT_NE(run.err.find("cannot read a row"), std::string::npos) << pszCompression << ": " << run.err;
    std::vector<std::string> entries = dir.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "out.ct"), 0) << pszCompression;
  }
}

}  // namespace
