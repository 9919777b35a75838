/*
 * Reads a PNG file into an IMAGE of grey or RGB pixels and writes such an IMAGE to an open stream.
 * Both ways a struct owns the libpng handles and buffers, a function that arms setjmp does the
 * libpng work on it, and the public function turns the outcome into a status. Reading decodes the
 * whole image first, then lays any alpha over white.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include "tools/ctconv/windows_files.h"
#endif

#include "tools/ctconv/image_io.h"
#include "tools/ctconv/resolution.h"

namespace {

struct PNGERROR {
  char szText[200];
};

[[noreturn]] void OnPngError(png_structp pPng, png_const_charp pszMessage) {
  PNGERROR* pError = static_cast<PNGERROR*>(png_get_error_ptr(pPng));
  std::snprintf(pError->szText, sizeof pError->szText, "%s", pszMessage);
  // libpng requires that its error function does not return; control goes on at the setjmp in
  // DecodePng or EncodePng.
  png_longjmp(pPng, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything that libpng may leave on a longjmp lives here, outside the
// frames it skips.
struct PNGREAD {
  FILE* pFile = nullptr;
  png_structp pPng = nullptr;
  png_infop pInfo = nullptr;
  PNGERROR error{};
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  // Set when each palette entry has equal red, green and blue; the pixels are still decoded as
  // RGB, and ReadPng then keeps one channel.
  bool bPaletteGrey = false;
  // Tells a size refusal from a libpng error, since DecodePng returns 0 for both.
  bool bTooLarge = false;
  // Runs on each return from ReadPng, so it copes with handles that were not created yet.
  ~PNGREAD() {
    if (pPng != nullptr) png_destroy_read_struct(&pPng, &pInfo, nullptr);
    if (pFile != nullptr) std::fclose(pFile);
  }
};

// Decodes into pRead->pixels as 8-bit grey, grey-alpha, RGB or RGBA; returns
// the channel count, 0 on failure.
int DecodePng(PNGREAD* pRead, uint32_t* pnWidth, uint32_t* pnHeight, uint32_t* pnPerMetreX,
              uint32_t* pnPerMetreY) {
  // An error in a libpng call below lands here a second time with a nonzero value. This frame is
  // still live then, and it holds only plain locals, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(pRead->pPng)) != 0) return 0;
  png_structp pPng = pRead->pPng;
  png_infop pInfo = pRead->pInfo;
  png_init_io(pPng, pRead->pFile);
  // Lifts libpng's default limits on width and height to the largest the format allows; the check
  // against kMaxImageBytes below bounds the memory instead.
  png_set_user_limits(pPng, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(pPng, pInfo);
  const int nColourType = png_get_color_type(pPng, pInfo);
  if (nColourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pPalette = nullptr;
    int nEntries = 0;
    png_get_PLTE(pPng, pInfo, &pPalette, &nEntries);
    pRead->bPaletteGrey = true;
    for (int i = 0; i < nEntries; ++i) {
      if (pPalette[i].red != pPalette[i].green || pPalette[i].red != pPalette[i].blue) {
        pRead->bPaletteGrey = false;
      }
    }
    png_set_palette_to_rgb(pPng);
  }
  // Spreads the values over the full range as well as widening them: 1-bit samples become 0 and
  // 255.
  if (nColourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(pPng);
  // Transparency given as a tRNS chunk becomes a real alpha channel, so a palette image then has 4
  // channels and a grey one 2.
  if (png_get_valid(pPng, pInfo, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(pPng);
  png_set_scale_16(pPng);
  png_set_interlace_handling(pPng);
  // Must follow the transformations asked for above: from here on the channel count and row size
  // describe the delivered pixels, not the stored ones.
  png_read_update_info(pPng, pInfo);
  *pnWidth = png_get_image_width(pPng, pInfo);
  *pnHeight = png_get_image_height(pPng, pInfo);
  const int nChannels = png_get_channels(pPng, pInfo);
  const size_t cbRow = png_get_rowbytes(pPng, pInfo);
  // Dividing the limit by the height avoids the product cbRow * height, which could overflow. The
  // zero tests come first and keep that division valid.
  if (*pnWidth == 0 || *pnHeight == 0 || cbRow != size_t{*pnWidth} * nChannels ||
      cbRow > static_cast<size_t>(kMaxImageBytes) / *pnHeight) {
    pRead->bTooLarge = true;
    return 0;
  }
  pRead->pixels.resize(cbRow * *pnHeight);
  pRead->rows.resize(*pnHeight);
  for (uint32_t y = 0; y < *pnHeight; ++y) pRead->rows[y] = pRead->pixels.data() + cbRow * y;
  png_read_image(pPng, pRead->rows.data());
  // Reads the chunks after the pixels too, so damage there that libpng treats as an error fails
  // the whole read.
  png_read_end(pPng, nullptr);
  png_uint_32 nX = 0, nY = 0;
  int nUnit = 0;
  // Without a pHYs chunk in metres the outputs keep the zeros ReadPng gave them.
  if (png_get_pHYs(pPng, pInfo, &nX, &nY, &nUnit) != 0 && nUnit == PNG_RESOLUTION_METER) {
    *pnPerMetreX = nX;
    *pnPerMetreY = nY;
  }
  return nChannels;
}

struct PNGWRITE {
  png_structp pPng = nullptr;
  png_infop pInfo = nullptr;
  PNGERROR error{};
  // Pointers into the caller's image, which must stay alive during EncodePng; kept here so that a
  // jump does not skip their destructor.
  std::vector<png_bytep> rows;
  ~PNGWRITE() {
    if (pPng != nullptr) png_destroy_write_struct(&pPng, &pInfo);
  }
};

bool EncodePng(PNGWRITE* pWrite, const IMAGE& image, FILE* pStream) {
  if (setjmp(png_jmpbuf(pWrite->pPng)) != 0) return false;
  png_structp pPng = pWrite->pPng;
  png_infop pInfo = pWrite->pInfo;
  png_init_io(pPng, pStream);
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(image.nWidth),
               static_cast<png_uint_32>(image.nHeight), 8,
               image.kind == PIXELKIND::GREY ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Has to be set before png_write_info, which writes this chunk ahead of the pixels.
  png_set_pHYs(pPng, pInfo, PerMetreFromCt(image.nXResolution), PerMetreFromCt(image.nYResolution),
               PNG_RESOLUTION_METER);
  png_write_info(pPng, pInfo);
  pWrite->rows.resize(static_cast<size_t>(image.nHeight));
  for (int32_t y = 0; y < image.nHeight; ++y) {
    // The cast only satisfies libpng's signature; it reads these rows and does not change them.
    pWrite->rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.Row(y));
  }
  png_write_image(pPng, pWrite->rows.data());
  png_write_end(pPng, nullptr);
  return true;
}

}  // namespace

CTCONVSTATUS ReadPng(const std::string& path, IMAGE* pImage) {
  PNGREAD read;
#ifdef _WIN32
  read.pFile = OpenFileUtf8(path, "rb");
#else
  read.pFile = std::fopen(path.c_str(), "rb");
#endif
  if (read.pFile == nullptr) return MakeStatus(CTCONV_OPENINPUT, std::strerror(errno));
  read.pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read.error, OnPngError, OnPngWarning);
  if (read.pPng == nullptr) return MakeStatus(FLTERR_NOMEMORY);
  read.pInfo = png_create_info_struct(read.pPng);
  if (read.pInfo == nullptr) return MakeStatus(FLTERR_NOMEMORY);
  uint32_t nWidth = 0, nHeight = 0, nPerMetreX = 0, nPerMetreY = 0;
  const int nChannels = DecodePng(&read, &nWidth, &nHeight, &nPerMetreX, &nPerMetreY);
  // Checked before the channel count, which is 0 in this case too, while the error text would be
  // empty.
  if (read.bTooLarge) return MakeStatus(CTCONV_TOOLARGE);
  if (nChannels == 0) return MakeStatus(CTCONV_BADIMAGE, read.error.szText);

  const bool bGrey = nChannels <= 2 || read.bPaletteGrey;
  const bool bAlpha = nChannels == 2 || nChannels == 4;
  if (!AllocateImage(pImage, nWidth, nHeight, bGrey ? PIXELKIND::GREY : PIXELKIND::RGB)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  const size_t nPixels = size_t{nWidth} * nHeight;
  // Also the index of the alpha sample: 1 for grey-alpha, 3 for RGBA.
  const int nColour = bAlpha ? nChannels - 1 : nChannels;
  if (!bAlpha && nChannels == pImage->Channels()) {
    // The decoded pixels are the image: no alpha to lay over white.
    std::memcpy(pImage->pixels.data(), read.pixels.data(), pImage->pixels.size());
  } else {
    // Also drops the repeated channels of a grey palette: an opaque entry (90, 90, 90) arrives as
    // three samples and is stored as the one value from pIn[0].
    for (size_t i = 0; i < nPixels; ++i) {
      const uint8_t* pIn = &read.pixels[i * nChannels];
      const uint8_t byAlpha = bAlpha ? pIn[nColour] : 255;
      if (bGrey) {
        pImage->pixels[i] = OverWhite(pIn[0], byAlpha);
      } else {
        for (int c = 0; c < 3; ++c) pImage->pixels[3 * i + c] = OverWhite(pIn[c], byAlpha);
      }
    }
  }
  int32_t nX = 0, nY = 0;
  // Both axes must convert, or the image keeps the resolution it already had.
  if (CtFromPerMetre(nPerMetreX, &nX) && CtFromPerMetre(nPerMetreY, &nY)) {
    pImage->nXResolution = nX;
    pImage->nYResolution = nY;
  }
  return {};
}

CTCONVSTATUS WritePng(const IMAGE& image, FILE* pStream) {
  // EncodePng writes every kind but GREY as RGB, so CMYK has to be turned away here.
  if (image.kind == PIXELKIND::CMYK) return MakeStatus(CTCONV_DEPTH, "PNG holds no CMYK");
  PNGWRITE write;
  write.pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write.error, OnPngError, OnPngWarning);
  if (write.pPng == nullptr) return MakeStatus(FLTERR_NOMEMORY);
  write.pInfo = png_create_info_struct(write.pPng);
  if (write.pInfo == nullptr) return MakeStatus(FLTERR_NOMEMORY);
  if (!EncodePng(&write, image, pStream)) return MakeStatus(CTCONV_WRITE, write.error.szText);
  return {};
}
