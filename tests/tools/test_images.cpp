/*
 * Runs the ctconv program for the tests and gives them independent means to build its inputs and
 * judge its outputs. A test typically writes a PNG or TIFF through libpng or libtiff, runs ctconv
 * on it, then reads the result back into a PIXELS value and hands it with an expected one to
 * ComparePixels, whose empty answer means equality. PIXELS is the common form: the readers and
 * DecodeCt produce it, while Crop, ScaleLikeImport and RgbFromCmykInk derive expected images from
 * it. Readers answer a file they can't open or whose form they don't accept with an empty PIXELS,
 * so such a failure shows up as a 0x0x0 shape in the comparison.
 */
#include "tests/tools/test_images.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ct/ctformat.h"
#include "tests/support/ink_model.h"
#include "tests/tools/test_platform.h"

namespace {

// A path from its UTF-8 bytes, on every platform.
std::filesystem::path Utf8Path(const std::string& utf8) {
  // The char8_t string makes the path constructor treat the bytes as UTF-8. A plain std::string
  // would be read in the platform's narrow encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Searches the captured standard error and passes the result on unchanged, so the three ctconv
// runners can wrap their calls in it.
RUNRESULT CheckedForSanitizers(RUNRESULT result) {
  // Sanitizers exit with 1 like an ordinary failure: their report is the tell.
  if (result.err.find("AddressSanitizer") != std::string::npos ||
      result.err.find("runtime error:") != std::string::npos) {
    // ADD_FAILURE is non-fatal: it marks the running test as failed but lets it go on, so a test
    // that expects exit status 1 still fails when that 1 came from a sanitizer.
    ADD_FAILURE() << "sanitizer report from ctconv:\n" << result.err;
  }
  return result;
}

}  // namespace

RUNRESULT RunCtconv(const std::vector<std::string>& args, long nAddressSpaceKiB) {
  return CheckedForSanitizers(RunProgram(CTCONV_PATH, args, nAddressSpaceKiB));
}

RUNRESULT RunCtconvMeasured(const std::vector<std::string>& args, int nCpuSeconds) {
  return CheckedForSanitizers(RunProgramMeasured(CTCONV_PATH, args, nCpuSeconds));
}

RUNRESULT RunCtconvPiped(const std::vector<std::string>& args, const std::string& inputPath,
                         const std::string& outputPath) {
  return CheckedForSanitizers(RunProgramPiped(CTCONV_PATH, args, inputPath, outputPath));
}

SCRATCHDIR::SCRATCHDIR() : m_path(MakeScratchDirectory()) {}

SCRATCHDIR::~SCRATCHDIR() {
  std::error_code error;
  // The error_code overload reports trouble through its argument. An exception leaving a
  // destructor would end the whole test process.
  std::filesystem::remove_all(Utf8Path(m_path), error);
}

// Lists only the directory's direct children, in whatever order the file system yields them, so a
// caller comparing several names should sort them first. If the directory can't be opened, the
// iterator starts at its end and the list is empty.
std::vector<std::string> SCRATCHDIR::Entries() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(m_path), error)) {
    // The name is taken as UTF-8 and copied byte by byte into a std::string, the reverse of
    // Utf8Path.
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

// CTCONV_SAMPLES is turned into a std::string first because two string literals can't be joined
// with +.
std::string SamplePath(const std::string& name) { return std::string(CTCONV_SAMPLES) + "/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  // istreambuf_iterator takes raw bytes without skipping whitespace. A file that can't be opened
  // yields an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Accepts only 8-bit contiguous data with an inch unit and both resolution tags present; for
// anything else the tags are read but the returned PIXELS stays empty. A converter output that
// lacks its resolution therefore fails the pixel comparison too.
PIXELS ReadTiffPixels(const std::string& path) {
  PIXELS pixels;
  TIFF* pTiff = OpenUtf8Tiff(path, "r");
  if (pTiff == nullptr) return pixels;
  uint32_t nWidth = 0, nHeight = 0;
  uint16_t nSamples = 0, nBits = 0, nPlanar = 0, nUnit = 0;
  float fX = 0, fY = 0;
  TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
  TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
  // The Defaulted getters supply the TIFF default for an absent tag: 1 sample, 1 bit, contiguous,
  // inch. A file without a bit depth thus counts as 1-bit and is turned down below.
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
  if (nBits == 8 && nPlanar == PLANARCONFIG_CONTIG && nUnit == RESUNIT_INCH &&
      TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &fX) == 1 &&
      TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &fY) == 1) {
    pixels.nWidth = static_cast<int>(nWidth);
    pixels.nHeight = static_cast<int>(nHeight);
    pixels.nChannels = nSamples;
    pixels.dXResolution = fX;
    pixels.dYResolution = fY;
    pixels.samples.resize(static_cast<size_t>(nWidth) * nHeight * nSamples);
    // Rows are read in ascending order, which compressed strips need because their decoder moves
    // forward only.
    for (uint32_t y = 0; y < nHeight; ++y) {
      TIFFReadScanline(pTiff, &pixels.samples[static_cast<size_t>(y) * nWidth * nSamples], y, 0);
    }
  }
  TIFFClose(pTiff);
  return pixels;
}

// Reads the file twice: libpng's simplified interface delivers the samples but not the physical
// resolution, so a second pass with the classic interface fetches that. A failure in the second
// pass leaves the resolution at 0 and keeps the samples.
PIXELS ReadPngPixels(const std::string& path) {
  PIXELS pixels;
  png_image image;
  // The simplified interface requires the structure to be zeroed and its version set before the
  // first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  FILE* pFile = OpenUtf8File(path, "rb");
  if (pFile == nullptr) return pixels;
  if (png_image_begin_read_from_stdio(&image, pFile) == 0) {
    std::fclose(pFile);
    return pixels;
  }
  // After the header is read, format describes the file. Replacing it asks libpng to convert to
  // plain 8-bit grey or RGB, and PNG_IMAGE_SIZE below depends on the new value, so the order
  // matters.
  const bool bGrey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  image.format = bGrey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  pixels.nWidth = static_cast<int>(image.width);
  pixels.nHeight = static_cast<int>(image.height);
  pixels.nChannels = bGrey ? 1 : 3;
  pixels.samples.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.samples.data(), 0, nullptr) == 0) {
    std::fclose(pFile);
    return {};
  }
  // pHYs through the classic interface, from the start again.
  std::rewind(pFile);
  png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pInfo = png_create_info_struct(pPng);
  // libpng reports errors by jumping back here with a nonzero value, which skips the block and
  // goes straight to the clean-up.
  if (setjmp(png_jmpbuf(pPng)) == 0) {
    png_init_io(pPng, pFile);
    png_read_info(pPng, pInfo);
    png_uint_32 nX = 0, nY = 0;
    int nUnit = 0;
    // Only a density in pixels per metre is taken. With an unknown unit, pHYs gives just an aspect
    // ratio and both resolutions stay 0.
    if (png_get_pHYs(pPng, pInfo, &nX, &nY, &nUnit) != 0 && nUnit == PNG_RESOLUTION_METER) {
      pixels.dXResolution = nX;
      pixels.dYResolution = nY;
    }
  }
  png_destroy_read_struct(&pPng, &pInfo, nullptr);
  std::fclose(pFile);
  return pixels;
}

// Parses the header as text, then takes the samples from the raw bytes at the position the parser
// reached. A "#" comment ahead of the maxval in P5 or P6 stops the number extraction, so nMax
// stays 0 and the result is empty.
PIXELS ReadPnmPixels(const std::string& path) {
  PIXELS pixels;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  std::string magic;
  in >> magic;
  int nMax = 0;
  if (magic == "P5" || magic == "P6") {
    in >> pixels.nWidth >> pixels.nHeight >> nMax;
    pixels.nChannels = magic == "P5" ? 1 : 3;
    // Exactly one whitespace byte separates the maxval from the samples. Skipping more would
    // swallow samples whose values happen to be whitespace codes, such as 10 or 32.
    in.get();
  } else if (magic == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> pixels.nWidth;
      if (key == "HEIGHT") in >> pixels.nHeight;
      if (key == "DEPTH") in >> pixels.nChannels;
      if (key == "MAXVAL") in >> nMax;
      // Consumes the tuple type's value; the loop condition then overwrites key with the next
      // header word.
      if (key == "TUPLTYPE") in >> key;
    }
    in.get();
  } else {
    return {};
  }
  if (nMax != 255) return {};
  const size_t cbPixels = static_cast<size_t>(pixels.nWidth) * pixels.nHeight * pixels.nChannels;
  const size_t nStart = static_cast<size_t>(in.tellg());
  // The size must match exactly, so both truncated output and trailing bytes are refused. A 2x2 P6
  // image needs 2 * 2 * 3 = 12 bytes after the header.
  if (bytes.size() != nStart + cbPixels) return {};
  pixels.samples.assign(bytes.begin() + static_cast<long>(nStart), bytes.end());
  return pixels;
}

// Writes samples at depth 8 or 16. With bPalette the samples are indices, so the image needs one
// channel and depth 8. Four channels mean RGB with alpha here, not CMYK ink as in the TIFF
// writers, and the resolution in PIXELS is not written.
void WritePngPixels(const std::string& path, const PIXELS& pixels, int nBitDepth, bool bPalette) {
  FILE* pFile = OpenUtf8File(path, "wb");
  png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pInfo = png_create_info_struct(pPng);
  if (setjmp(png_jmpbuf(pPng)) != 0) {
    png_destroy_write_struct(&pPng, &pInfo);
    std::fclose(pFile);
    return;
  }
  png_init_io(pPng, pFile);
  const int nColourType = bPalette ? PNG_COLOR_TYPE_PALETTE
                          : pixels.nChannels == 1 ? PNG_COLOR_TYPE_GRAY
                          : pixels.nChannels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                          : pixels.nChannels == 3 ? PNG_COLOR_TYPE_RGB
                                                  : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(pixels.nWidth),
               static_cast<png_uint_32>(pixels.nHeight), nBitDepth, nColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette image: samples are indices into a palette of entry i = (i, 255 - i, 7).
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) {
    palette[static_cast<size_t>(i)] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 7};
  }
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // image data.
  if (bPalette) png_set_PLTE(pPng, pInfo, palette.data(), 256);
  png_write_info(pPng, pInfo);
  const int cbSample = nBitDepth / 8;
  std::vector<uint8_t> row(static_cast<size_t>(pixels.nWidth) * pixels.nChannels * cbSample);
  for (int y = 0; y < pixels.nHeight; ++y) {
    for (size_t i = 0; i < static_cast<size_t>(pixels.nWidth) * pixels.nChannels; ++i) {
      const uint8_t bySample = pixels.samples[static_cast<size_t>(y) * pixels.nWidth * pixels.nChannels + i];
      // 16 bits: the 8-bit value in both bytes, which scales back to it exactly.
      for (int b = 0; b < cbSample; ++b) row[i * cbSample + b] = bySample;
    }
    png_write_row(pPng, row.data());
  }
  png_write_end(pPng, nullptr);
  png_destroy_write_struct(&pPng, &pInfo);
  std::fclose(pFile);
}

// Writes one 8-bit page with the resolution in inches. One channel becomes min-is-black grey,
// three RGB, and other counts are tagged as separated ink.
void WriteTiffPixels(const std::string& path, const PIXELS& pixels, const TIFFLAYOUT& layout) {
  TIFF* pTiff = OpenUtf8Tiff(path, "w");
  // TIFFSetField is variadic, so the compiler can't convert arguments to the type a tag expects;
  // the casts have to do it.
  TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pixels.nWidth));
  TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pixels.nHeight));
  TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(pixels.nChannels));
  TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, layout.bSeparatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (layout.bCompressed) {
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(pixels.nHeight));
  }
  TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC,
               pixels.nChannels == 1 ? PHOTOMETRIC_MINISBLACK
               : pixels.nChannels == 3 ? PHOTOMETRIC_RGB
                                       : PHOTOMETRIC_SEPARATED);
  TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, static_cast<float>(pixels.dXResolution));
  TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, static_cast<float>(pixels.dYResolution));
  std::vector<uint8_t> row(static_cast<size_t>(pixels.nWidth) * pixels.nChannels);
  if (!layout.bSeparatePlanes) {
    for (int y = 0; y < pixels.nHeight; ++y) {
      std::memcpy(row.data(), pixels.At(0, y), row.size());
      TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0);
    }
  }
  // In the separate layout plane 0 is written in full, then plane 1 and so on. Only the first
  // nWidth bytes of row are used, as each scanline then holds one sample per pixel.
  for (int s = 0; layout.bSeparatePlanes && s < pixels.nChannels; ++s) {
    for (int y = 0; y < pixels.nHeight; ++y) {
      for (int x = 0; x < pixels.nWidth; ++x) row[static_cast<size_t>(x)] = pixels.At(x, y)[s];
      TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(s));
    }
  }
  TIFFClose(pTiff);
}

// Turns each TIFFPAGE into one directory, in the order of the vector. The samples are interleaved
// in memory whatever the layout; the Put lambda picks out what a strip or tile needs.
void WriteTiffPages(const std::string& path, const std::vector<TIFFPAGE>& pages) {
  TIFF* pTiff = OpenUtf8Tiff(path, "w");
  for (const TIFFPAGE& page : pages) {
    const int nSamples = page.nColour + (page.bAlpha ? 1 : 0);
    // TIFFWriteDirectory resets the tags at the end of each page, so the full set is given again
    // for the next one.
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.nWidth));
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.nHeight));
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(nSamples));
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(page.nBits));
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, page.bSeparatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC,
                 page.bPalette       ? PHOTOMETRIC_PALETTE
                 : page.nColour == 1 ? PHOTOMETRIC_MINISBLACK
                 : page.nColour == 3 ? PHOTOMETRIC_RGB
                                     : PHOTOMETRIC_SEPARATED);
    // TIFF colour maps hold 16-bit entries. Multiplying by 257 stretches 8 bits over that range
    // exactly: 255 * 257 = 65535, and the constant blue 7 becomes 1799.
    std::vector<uint16_t> red(256), green(256), blue(256, 7 * 257);
    for (int i = 0; i < 256; ++i) {
      red[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 257);
      green[static_cast<size_t>(i)] = static_cast<uint16_t>((255 - i) * 257);
    }
    if (page.bPalette) TIFFSetField(pTiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    if (page.bAlpha) {
      // The colour interpretation covers only the nColour samples; this tag tells readers that the
      // additional one is alpha not multiplied into the colours.
      const uint16_t nType = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, 1, &nType);
    }
    TIFFSetField(pTiff, TIFFTAG_ORIENTATION, page.nOrientation);
    if (page.bCompressed) TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, page.nResolutionUnit);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, page.fXResolution);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, page.fYResolution);
    if (pages.size() > 1) TIFFSetField(pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    const size_t cbSample = page.nBits / 8;
    // The samples of pixel (x, y) of plane s, or of every sample, into pOut.
    const auto Put = [&](int x, int y, int s, uint8_t* pOut) {
      // A negative s asks for all samples of the pixel, interleaved; otherwise a single sample of
      // plane s is stored.
      const int nFirst = s < 0 ? 0 : s;
      const int nCount = s < 0 ? nSamples : 1;
      for (int i = 0; i < nCount; ++i) {
        const uint16_t nValue = page.samples[(static_cast<size_t>(y) * page.nWidth + x) * nSamples + nFirst + i];
        if (cbSample == 2) {
          // libtiff takes 16-bit samples in the machine's own byte order, so the value is copied
          // as it lies in memory. memcpy also avoids any alignment demand on the byte buffer.
          std::memcpy(pOut + i * 2, &nValue, 2);
        } else {
          pOut[i] = static_cast<uint8_t>(nValue);
        }
      }
    };
    // RGB with alpha, for example, is one pass with 4 samples per pixel when contiguous, or 4
    // passes with 1 sample per pixel in planes.
    const int nPlanes = page.bSeparatePlanes ? nSamples : 1;
    const int nPerPixel = page.bSeparatePlanes ? 1 : nSamples;
    if (page.nTileWidth != 0) {
      TIFFSetField(pTiff, TIFFTAG_TILEWIDTH, page.nTileWidth);
      TIFFSetField(pTiff, TIFFTAG_TILELENGTH, page.nTileHeight);
      // TIFFTileSize computes from the tags, so the tile dimensions, sample count, depth and
      // planar layout must already be set.
      std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(pTiff)));
      for (int s = 0; s < nPlanes; ++s) {
        for (uint32_t y0 = 0; y0 < static_cast<uint32_t>(page.nHeight); y0 += page.nTileHeight) {
          for (uint32_t x0 = 0; x0 < static_cast<uint32_t>(page.nWidth); x0 += page.nTileWidth) {
            // Tiles on the right and bottom edges reach past the image. With width 20 and tiles 16
            // wide, the second tile holds columns 16 to 19 and the rest is padding; clearing keeps
            // the previous tile's samples out of it.
            std::fill(tile.begin(), tile.end(), 0);
            for (uint32_t y = y0; y < y0 + page.nTileHeight && y < static_cast<uint32_t>(page.nHeight); ++y) {
              for (uint32_t x = x0; x < x0 + page.nTileWidth && x < static_cast<uint32_t>(page.nWidth); ++x) {
                // Byte offset within the tile, whose rows are always nTileWidth pixels long, even
                // at the image edge. For 8-bit contiguous RGB with tiles 16 wide, pixel (17, 1)
                // lies at (1 * 16 + 1) * 3 = 51.
                const size_t nAt = ((y - y0) * page.nTileWidth + (x - x0)) * nPerPixel * cbSample;
                Put(static_cast<int>(x), static_cast<int>(y), page.bSeparatePlanes ? s : -1, &tile[nAt]);
              }
            }
            TIFFWriteTile(pTiff, tile.data(), x0, y0, 0, static_cast<uint16_t>(s));
          }
        }
      }
    } else {
      TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP,
                   page.nRowsPerStrip != 0 ? page.nRowsPerStrip : TIFFDefaultStripSize(pTiff, 0));
      std::vector<uint8_t> row(static_cast<size_t>(page.nWidth) * nPerPixel * cbSample);
      for (int s = 0; s < nPlanes; ++s) {
        for (int y = 0; y < page.nHeight; ++y) {
          for (int x = 0; x < page.nWidth; ++x) {
            Put(x, y, page.bSeparatePlanes ? s : -1, &row[static_cast<size_t>(x) * nPerPixel * cbSample]);
          }
          TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(s));
        }
      }
    }
    // Finishes this page and starts an empty directory for the next.
    TIFFWriteDirectory(pTiff);
  }
  TIFFClose(pTiff);
}

// The unit is filled in only when both resolution tags are present, so nUnit 0 is the sign to test
// for. If they are present but the unit tag is not, the TIFF default of 2, inch, is reported.
TIFFRESOLUTION ReadTiffResolution(const std::string& path) {
  TIFFRESOLUTION resolution;
  TIFF* pTiff = OpenUtf8Tiff(path, "r");
  if (pTiff == nullptr) return resolution;
  uint16_t nUnit = 0;
  if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &resolution.fX) == 1 &&
      TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &resolution.fY) == 1) {
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
    resolution.nUnit = nUnit;
  }
  TIFFClose(pTiff);
  return resolution;
}

// Works without ctconv's own reader, mapping each output pixel back to its stored line and
// position. The result has its top row first whatever the scan direction, and its resolution stays
// 0. A file shorter than the header gives an empty PIXELS.
PIXELS DecodeCt(const std::vector<uint8_t>& file) {
  PIXELS pixels;
  if (file.size() < CT_HEADER_SIZE) return pixels;
  const int nSeparations = file[CT_OFFSET_SEPARATIONS];
  const int nMask = file[CT_OFFSET_MASK];
  const int nScan = file[CT_OFFSET_SCAN];
  // Sizes are 12-character text fields. Copying one into a string ends it there, so atoi can't run
  // on into the bytes that follow.
  const int nLines = std::atoi(std::string(file.begin() + CT_OFFSET_LINES, file.begin() + CT_OFFSET_LINES + 12).c_str());
  const int nPerLine = std::atoi(std::string(file.begin() + CT_OFFSET_PIXELS, file.begin() + CT_OFFSET_PIXELS + 12).c_str());
  const bool bTransposed = (nScan & CTSCAN_TRANSPOSED) != 0;
  // Black alone is stored and returned as grey levels; every other combination is returned as four
  // ink channels.
  const bool bGrey = nSeparations == 1 && nMask == CTSEP_K;
  // Each separation's row is padded to an even length: 3 pixels take 4 bytes, 4 pixels take 4.
  const int nPadded = nPerLine + (nPerLine & 1);
  pixels.nWidth = bTransposed ? nLines : nPerLine;
  pixels.nHeight = bTransposed ? nPerLine : nLines;
  pixels.nChannels = bGrey ? 1 : 4;
  // The zero fill matters: a separation absent from the mask is never written below and so reads
  // as no ink.
  pixels.samples.assign(static_cast<size_t>(pixels.nWidth) * pixels.nHeight * pixels.nChannels, 0);
  const int W = pixels.nWidth, H = pixels.nHeight;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int nLine = 0, nPos = 0;
      if (!bTransposed) {
        nLine = (nScan & CTSCAN_LINES_REVERSED) ? H - 1 - y : y;
        nPos = (nScan & CTSCAN_PIXELS_REVERSED) ? W - 1 - x : x;
      } else {
        nLine = (nScan & CTSCAN_LINES_REVERSED) ? W - 1 - x : x;
        nPos = (nScan & CTSCAN_PIXELS_REVERSED) ? y : H - 1 - y;
      }
      // s counts the separations present, while nBit names the output channel. With mask bits 1
      // and 3 set, the first stored row goes to channel 1 and the second to channel 3. The number
      // of set bits has to agree with nSeparations, which sets the stride.
      int s = 0;
      for (int nBit = 0; nBit < 4; ++nBit) {
        if ((nMask & (1 << nBit)) == 0) continue;
        const uint8_t byStored = file[CT_HEADER_SIZE + (static_cast<size_t>(nLine) * nSeparations + s) * nPadded + nPos];
        uint8_t* pOut = &pixels.samples[(static_cast<size_t>(y) * W + x) * pixels.nChannels];
        if (bGrey) {
          pOut[0] = byStored;
        } else {
          // Colour samples are stored inverted: 255 means no ink and becomes 0, while 0 becomes
          // full ink, 255.
          pOut[nBit] = static_cast<uint8_t>(255 - byStored);
        }
        ++s;
      }
    }
  }
  return pixels;
}

// Needs four-channel ink as DecodeCt returns it for colour files; a grey result has one channel
// and would be indexed wrongly. The resolution carries over from the input.
PIXELS RgbFromCmykInk(const PIXELS& ink) {
  PIXELS rgb = ink;
  rgb.nChannels = 3;
  rgb.samples.assign(static_cast<size_t>(ink.nWidth) * ink.nHeight * 3, 0);
  for (size_t i = 0; i < static_cast<size_t>(ink.nWidth) * ink.nHeight; ++i) {
    const uint8_t* p = &ink.samples[i * 4];
    for (int c = 0; c < 3; ++c) rgb.samples[i * 3 + c] = DarkenedByBlack(p[c], p[3]);
  }
  return rgb;
}

// The name ends at the first zero byte or after 80 bytes, whichever comes first. Trailing spaces
// are kept.
std::string CtName(const std::vector<uint8_t>& file) {
  std::string name;
  for (size_t i = 0; i < 80 && i < file.size() && file[i] != 0; ++i) name.push_back(static_cast<char>(file[i]));
  return name;
}

// Both edges belong to the result, so left 2 and right 5 give a width of 4. The rectangle must lie
// inside the image, because At does no range check.
PIXELS Crop(const PIXELS& image, int nLeft, int nTop, int nRight, int nBottom) {
  PIXELS crop = image;
  crop.nWidth = nRight - nLeft + 1;
  crop.nHeight = nBottom - nTop + 1;
  crop.samples.clear();
  for (int y = nTop; y <= nBottom; ++y) {
    crop.samples.insert(crop.samples.end(), image.At(nLeft, y), image.At(nRight, y) + image.nChannels);
  }
  return crop;
}

PIXELS ScaleLikeImport(const PIXELS& image, int nWidth, int nHeight, bool bRowsFromBottom) {
  PIXELS scaled = image;
  scaled.nWidth = nWidth;
  scaled.nHeight = nHeight;
  scaled.samples.assign(static_cast<size_t>(nWidth) * nHeight * image.nChannels, 0);
  const int64_t W = image.nWidth, H = image.nHeight;
  for (int64_t t = 0; t < nHeight; ++t) {
    // Shrinking takes the first row of each group: 5 rows to 2 picks 0 and 3. Enlarging uses the
    // same rule as the columns: 2 rows to 5 picks 0, 0, 1, 1, 1. Adding nHeight - 1 before
    // dividing rounds the quotient up.
    const int64_t nSource = nHeight < H ? (t * H + nHeight - 1) / nHeight : ((t + 1) * H + nHeight - 1) / nHeight - 1;
    // Counting from the bottom changes which rows survive, not just their order. For 5 rows to 2,
    // steps 0 and 3 become source rows 4 and 1, where counting from the top keeps rows 0 and 3.
    const int64_t ySource = bRowsFromBottom ? H - 1 - nSource : nSource;
    const int64_t yDest = bRowsFromBottom ? nHeight - 1 - t : t;
    for (int64_t j = 0; j < nWidth; ++j) {
      // Columns take the last of each group even when shrinking: 5 columns to 2 picks 2 and 4,
      // unlike the rows.
      const int64_t xSource = ((j + 1) * W + nWidth - 1) / nWidth - 1;
      std::memcpy(&scaled.samples[static_cast<size_t>((yDest * nWidth + j) * image.nChannels)],
                  image.At(static_cast<int>(xSource), static_cast<int>(ySource)), static_cast<size_t>(image.nChannels));
    }
  }
  return scaled;
}

// Checks the shape first, since the loops index both images by the expected size. Scanning runs
// row by row from the top, and only the first difference is described. Resolutions are not
// compared, so tests must check them separately.
std::string ComparePixels(const PIXELS& expected, const PIXELS& actual) {
  if (expected.nWidth != actual.nWidth || expected.nHeight != actual.nHeight ||
      expected.nChannels != actual.nChannels) {
    return "shape " + std::to_string(actual.nWidth) + "x" + std::to_string(actual.nHeight) + "x" +
           std::to_string(actual.nChannels) + ", expected " + std::to_string(expected.nWidth) + "x" +
           std::to_string(expected.nHeight) + "x" + std::to_string(expected.nChannels);
  }
  for (int y = 0; y < expected.nHeight; ++y) {
    for (int x = 0; x < expected.nWidth; ++x) {
      for (int c = 0; c < expected.nChannels; ++c) {
        const int nWant = expected.At(x, y)[c], nGot = actual.At(x, y)[c];
        if (nWant != nGot) {
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                 std::to_string(c) + " is " + std::to_string(nGot) + ", expected " + std::to_string(nWant);
        }
      }
    }
  }
  return "";
}

// Appends to the end of the vector, so chunks must be added in file order. Exactly four characters
// are read from pszType.
void AppendPngChunk(std::vector<uint8_t>* pFile, const char* pszType, const std::vector<uint8_t>& data) {
  const uint32_t cb = static_cast<uint32_t>(data.size());
  // PNG integers are big-endian, so the highest byte goes first: a length of 13 is written as 0,
  // 0, 0, 13.
  for (int nShift = 24; nShift >= 0; nShift -= 8) pFile->push_back(static_cast<uint8_t>(cb >> nShift));
  std::vector<uint8_t> typed(pszType, pszType + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  pFile->insert(pFile->end(), typed.begin(), typed.end());
  // The checksum covers the type and the data but not the length, which is why those two are
  // gathered in one buffer.
  const uLong nCrc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
  for (int nShift = 24; nShift >= 0; nShift -= 8) pFile->push_back(static_cast<uint8_t>(nCrc >> nShift));
}
