/*
 * ReadTiff looks at the tags and picks a path. Plain 8- or 16-bit strips go through
 * ReadTiffScanlines, where GatherSamples brings samples to 8 bits and CompositeRow removes alpha;
 * other layouts are rendered by libtiff as RGBA, except CMYK ones, which are refused. WriteTiff
 * sends an image out as LZW scanlines. Both start with InstallTiffHandlers, which clears this
 * thread's message, so that TiffFailure speaks of the current call.
 */
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <io.h>

#include "tools/ctconv/utf.h"
#else
#include <unistd.h>
#endif

#include "tools/ctconv/image_io.h"
#include "tools/ctconv/resolution.h"

namespace {

#ifdef _WIN32
// TIFFClose closes the descriptor it was given, so libtiff gets a duplicate and the stream stays
// usable for its owner.
int DuplicateDescriptor(FILE* pStream) { return _dup(_fileno(pStream)); }
void CloseDescriptor(int fd) { _close(fd); }
#else
int DuplicateDescriptor(FILE* pStream) { return dup(fileno(pStream)); }
void CloseDescriptor(int fd) { close(fd); }
#endif

// libtiff reports through process-wide handlers; each thread keeps its own
// first message, in a fixed buffer: nothing may throw inside libtiff.
thread_local char t_szTiffError[256];

void RecordTiffError(const char*, const char* pszFormat, va_list args) {
  // An empty buffer means no message yet. Later messages are dropped, and a long one is cut to
  // fit.
  if (t_szTiffError[0] == 0) std::vsnprintf(t_szTiffError, sizeof t_szTiffError, pszFormat, args);
}

// Warnings must stay out of t_szTiffError, because WriteTiff takes any text there as a failure.
void IgnoreTiffWarning(const char*, const char*, va_list) {}

void InstallTiffHandlers() {
  // A static local is initialised once even when threads arrive together, so the process-wide
  // handlers are set once. The clearing below is done on each call, for the calling thread alone.
  static const bool bInstalled = [] {
    TIFFSetErrorHandler(RecordTiffError);
    TIFFSetWarningHandler(IgnoreTiffWarning);
    return true;
  }();
  (void)bInstalled;
  t_szTiffError[0] = 0;
}

// Closes the handle on every early return of ReadTiff and WriteTiff.
struct TIFFCLOSER {
  void operator()(TIFF* pTiff) const { TIFFClose(pTiff); }
};
using TIFFHANDLE = std::unique_ptr<TIFF, TIFFCLOSER>;

CTCONVSTATUS TiffFailure(int nCode, const char* pszWhat) {
  std::string detail = pszWhat;
  if (t_szTiffError[0] != 0) detail += std::string(" (") + t_szTiffError + ")";
  return MakeStatus(nCode, detail);
}

// Sets both resolutions or neither. Without an x value, or with one that does not fit, the image
// keeps what it had; a missing y value follows x.
void ReadTiffResolution(TIFF* pTiff, IMAGE* pImage) {
  float fX = 0;
  float fY = 0;
  uint16_t nUnit = RESUNIT_INCH;
  // A file without the unit tag counts as inches, TIFF's default.
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
  if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &fX) != 1) return;
  if (TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &fY) != 1) fY = fX;
  int32_t nX = 0;
  int32_t nY = 0;
  const bool bCm = nUnit == RESUNIT_CENTIMETER;
  if (nUnit != RESUNIT_INCH && !bCm) return;  // no absolute unit: keep the default
  // The tag arrives as a float, so it is snapped to its short decimal before it is scaled up,
  // which would enlarge the float's error.
  const double dX = SnapDecimal(fX);
  const double dY = SnapDecimal(fY);
  if ((bCm ? CtFromPerCentimetre(dX, &nX) : CtFromPerInch(dX, &nX)) &&
      (bCm ? CtFromPerCentimetre(dY, &nY) : CtFromPerInch(dY, &nY))) {
    pImage->nXResolution = nX;
    pImage->nYResolution = nY;
  }
}

// One scanline's samples as 8 bits into a row of nUsed samples a pixel:
// nCount samples of each pixel, nStep apart in the scanline, from sample nFirst.
void GatherSamples(const uint8_t* pScanline, uint16_t nBits, uint32_t nWidth, int nStep, int nCount,
                   int nFirst, int nUsed, uint8_t* pRow) {
  // With 65535, a sample of 32768 becomes 128; with 255, samples pass unchanged.
  const uint32_t nMax = nBits == 16 ? 65535 : 255;
  for (uint32_t x = 0; x < nWidth; ++x) {
    for (int s = 0; s < nCount; ++s) {
      // For interleaved data nStep is the file's full count of samples, so those beyond nCount are
      // stepped over: with five samples a pixel, pixel 2 starts at sample 10. For a single plane
      // nStep is 1.
      const size_t nIndex = static_cast<size_t>(x) * nStep + s;
      uint32_t nValue = 0;
      if (nBits == 16) {
        uint16_t nWord = 0;
        // Copied bytewise, since the byte buffer promises no alignment for a 16-bit read.
        std::memcpy(&nWord, pScanline + nIndex * 2, 2);  // libtiff gives host order
        nValue = nWord;
      } else {
        nValue = pScanline[nIndex];
      }
      // nFirst puts a plane in its place: plane 2 of four, at pixel 3, lands at 3 * 4 + 2 = 14.
      pRow[static_cast<size_t>(x) * nUsed + nFirst + s] = ScaleSample(nValue, nMax);
    }
  }
}

struct SAMPLELAYOUT {
  // Its numeric value is also used as the count of colour samples.
  PIXELKIND kind;
  bool bAlpha;       // one alpha sample after the colour ones
  bool bAssociated;  // colour already weighted by alpha
  bool bMinIsWhite;
};

// A row of gathered samples (colour, then alpha if any) as image pixels.
void CompositeRow(const uint8_t* pRow, uint32_t nWidth, const SAMPLELAYOUT& layout, uint8_t* pOut) {
  const int nColour = static_cast<int>(layout.kind);
  const int nUsed = nColour + (layout.bAlpha ? 1 : 0);
  for (uint32_t x = 0; x < nWidth; ++x) {
    const uint8_t* pIn = &pRow[static_cast<size_t>(x) * nUsed];
    // Without alpha the pixel is opaque, and at 255 the formulas below leave a sample unchanged.
    const uint8_t byAlpha = layout.bAlpha ? pIn[nColour] : 255;
    for (int c = 0; c < nColour; ++c) {
      uint8_t bySample = pIn[c];
      // Turned round before blending, since OverWhite takes 255 as white.
      if (layout.bMinIsWhite) bySample = static_cast<uint8_t>(255 - bySample);
      // For ink 0 is bare paper, so transparency pulls towards 0, not 255: ink 200 at alpha 128
      // becomes 100.
      if (layout.kind == PIXELKIND::CMYK) {
        // Associated ink is already weighted by alpha.
        if (!layout.bAssociated) bySample = InkOverPaper(bySample, byAlpha);
      } else if (layout.bAssociated) {
        // Only the paper's share is still to be added: 100 at alpha 155 becomes 200. The cap
        // catches samples larger than their alpha allows.
        bySample = static_cast<uint8_t>(std::min(255, bySample + (255 - byAlpha)));
      } else {
        // The sample is weighted here as well: 100 at alpha 128 becomes 177.
        bySample = OverWhite(bySample, byAlpha);
      }
      pOut[static_cast<size_t>(x) * nColour + c] = bySample;
    }
  }
}

// Scanline reading of the layouts the filter can take directly: 8 or 16 bits,
// grey, RGB or CMYK ink, with at most one alpha sample.
CTCONVSTATUS ReadTiffScanlines(TIFF* pTiff, uint32_t nWidth, uint32_t nHeight, PIXELKIND kind,
                               bool bMinIsWhite, IMAGE* pImage) {
  uint16_t nSamples = 1, nBits = 8, nPlanar = PLANARCONFIG_CONTIG, nExtra = 0;
  uint16_t* pExtraTypes = nullptr;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraTypes);
  SAMPLELAYOUT layout{kind, false, false, bMinIsWhite};
  // Only the first extra sample can be alpha, and only if the file says so. Others are never
  // gathered.
  layout.bAlpha = nExtra >= 1 && pExtraTypes != nullptr &&
                  (pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA || pExtraTypes[0] == EXTRASAMPLE_UNASSALPHA);
  layout.bAssociated = layout.bAlpha && pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  const int nColour = static_cast<int>(kind);
  const int nUsed = nColour + (layout.bAlpha ? 1 : 0);
  // A single sample is laid out the same either way, so it takes the simpler path.
  const bool bSeparate = nPlanar == PLANARCONFIG_SEPARATE && nSamples > 1;
  if (!AllocateImage(pImage, nWidth, nHeight, kind)) return MakeStatus(CTCONV_TOOLARGE);

  const tmsize_t cbScanline = TIFFScanlineSize(pTiff);
  // For separate planes this is the row of one plane, otherwise the row of all samples. libtiff
  // gives 0 when it cannot work the size out.
  if (cbScanline <= 0) return TiffFailure(CTCONV_BADIMAGE, "no scanline size");
  // libtiff writes a whole scanline straight into the image row here, so the sizes must be equal
  // as well as the layouts.
  if (nBits == 8 && !bSeparate && nSamples == nColour && !layout.bAlpha && !bMinIsWhite &&
      static_cast<size_t>(cbScanline) == pImage->Stride()) {
    // The scanline is the row: nothing to scale, invert or lay over paper.
    for (uint32_t y = 0; y < nHeight; ++y) {
      if (TIFFReadScanline(pTiff, pImage->Row(static_cast<int32_t>(y)), y, 0) != 1) {
        return TiffFailure(CTCONV_BADIMAGE, "cannot read a row");
      }
    }
    return {};
  }
  std::vector<uint8_t> scanline(static_cast<size_t>(cbScanline));
  if (!bSeparate) {
    std::vector<uint8_t> row(static_cast<size_t>(nWidth) * nUsed);
    for (uint32_t y = 0; y < nHeight; ++y) {
      if (TIFFReadScanline(pTiff, scanline.data(), y, 0) != 1) {
        return TiffFailure(CTCONV_BADIMAGE, "cannot read a row");
      }
      // Alpha, when used, directly follows the colours, so one run of nUsed samples takes both.
      GatherSamples(scanline.data(), nBits, nWidth, nSamples, nUsed, 0, nUsed, row.data());
      CompositeRow(row.data(), nWidth, layout, pImage->Row(static_cast<int32_t>(y)));
    }
    return {};
  }
  // One plane per sample, read plane after plane: a compressed plane can only
  // be read from its top down.
  size_t cbGathered = 0;
  // With alpha this buffer is larger than the image allocated above, so its size needs a check of
  // its own.
  if (!SizeImage(nWidth, nHeight, nUsed, &cbGathered)) return MakeStatus(CTCONV_TOOLARGE);
  std::vector<uint8_t> gathered(cbGathered);
  const size_t cbRow = static_cast<size_t>(nWidth) * nUsed;
  // Planes after the colours and alpha are not read at all.
  for (int nPlane = 0; nPlane < nUsed; ++nPlane) {
    for (uint32_t y = 0; y < nHeight; ++y) {
      if (TIFFReadScanline(pTiff, scanline.data(), y, static_cast<uint16_t>(nPlane)) != 1) {
        return TiffFailure(CTCONV_BADIMAGE, "cannot read a row");
      }
      GatherSamples(scanline.data(), nBits, nWidth, 1, 1, nPlane, nUsed, &gathered[cbRow * y]);
    }
  }
  // Blending needs a pixel's colour and alpha together, so it waits until the last plane is in.
  for (uint32_t y = 0; y < nHeight; ++y) {
    CompositeRow(&gathered[cbRow * y], nWidth, layout, pImage->Row(static_cast<int32_t>(y)));
  }
  return {};
}

// Everything else that libtiff can render: palettes, bilevel, YCbCr, tiles.
CTCONVSTATUS ReadTiffRgba(TIFF* pTiff, uint32_t nWidth, uint32_t nHeight, bool bGrey,
                          IMAGE* pImage) {
  // TIFFRGBAImageOK expects room for 1024 characters.
  char szWhy[1024] = "";
  if (TIFFRGBAImageOK(pTiff, szWhy) != 1) return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, szWhy);
  size_t cbRaster = 0;  // four bytes a pixel
  if (!SizeImage(nWidth, nHeight, 4, &cbRaster)) return MakeStatus(CTCONV_TOOLARGE);
  std::vector<uint32_t> raster(cbRaster / 4);
  // Asking for top-left puts the top row first whatever the file's orientation, so raster[i] is
  // pixel i of the image. libtiff's plain call would start at the bottom.
  if (TIFFReadRGBAImageOriented(pTiff, nWidth, nHeight, raster.data(), ORIENTATION_TOPLEFT, 0) !=
      1) {
    return TiffFailure(CTCONV_BADIMAGE, "cannot read the image");
  }
  if (!AllocateImage(pImage, nWidth, nHeight, bGrey ? PIXELKIND::GREY : PIXELKIND::RGB)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  for (size_t i = 0; i < raster.size(); ++i) {
    // The raster holds associated alpha.
    const uint32_t nPixel = raster[i];
    const uint8_t byAlpha = static_cast<uint8_t>(TIFFGetA(nPixel));
    // Adds the white that shows through, as CompositeRow does for associated colour; an opaque
    // pixel gains 0.
    const auto Paper = [byAlpha](uint32_t nValue) {
      return static_cast<uint8_t>(std::min<uint32_t>(255, nValue + (255 - byAlpha)));
    };
    if (bGrey) {
      // Grey is rendered with equal red, green and blue, so one of them is enough.
      pImage->pixels[i] = Paper(TIFFGetR(nPixel));
    } else {
      pImage->pixels[3 * i] = Paper(TIFFGetR(nPixel));
      pImage->pixels[3 * i + 1] = Paper(TIFFGetG(nPixel));
      pImage->pixels[3 * i + 2] = Paper(TIFFGetB(nPixel));
    }
  }
  return {};
}

}  // namespace

CTCONVSTATUS ReadTiff(const std::string& path, IMAGE* pImage) {
  InstallTiffHandlers();
#ifdef _WIN32
  // The narrow TIFFOpen would not take the path as UTF-8 on Windows, so the wide call gets it as
  // UTF-16. The string must live until the call returns.
  const std::u16string widePath = Utf16FromUtf8(path);
  TIFFHANDLE tiff(TIFFOpenW(reinterpret_cast<const wchar_t*>(widePath.c_str()), "r"));
#else
  TIFFHANDLE tiff(TIFFOpen(path.c_str(), "r"));
#endif
  if (!tiff) return TiffFailure(CTCONV_BADIMAGE, "not a readable TIFF file");
  TIFF* pTiff = tiff.get();
  uint32_t nWidth = 0, nHeight = 0;
  uint16_t nPhotometric = 0, nSamples = 1, nBits = 1, nFormat = SAMPLEFORMAT_UINT, nExtra = 0;
  uint16_t nInkSet = INKSET_CMYK, nOrientation = ORIENTATION_TOPLEFT;
  uint16_t* pExtraTypes = nullptr;
  if (TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth) != 1 ||
      TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight) != 1 ||
      TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric) != 1) {
    return TiffFailure(CTCONV_BADIMAGE, "missing size or photometric interpretation");
  }
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLEFORMAT, &nFormat);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraTypes);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_INKSET, &nInkSet);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &nOrientation);
  if (nWidth == 0 || nHeight == 0) return MakeStatus(CTCONV_BADIMAGE, "the image is empty");

  // Four samples with one extra leave three colours. The result is signed, so more extras than
  // samples gives a negative count, which matches no direct layout.
  const int nColour = nSamples - nExtra;
  // These are the limits of the scanline path: GatherSamples knows only whole unsigned bytes or
  // words, and file row y must be image row y.
  const bool bPlain = (nBits == 8 || nBits == 16) && nFormat == SAMPLEFORMAT_UINT &&
                      nOrientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(pTiff);
  CTCONVSTATUS status;
  // CMYK is settled in this branch and never reaches the RGBA path, which would turn the inks into
  // RGB.
  if (nPhotometric == PHOTOMETRIC_SEPARATED) {
    if (nInkSet != INKSET_CMYK || nColour != 4) {
      return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, "separated TIFF without exactly four CMYK inks");
    }
    if (!bPlain) {
      return MakeStatus(CTCONV_UNSUPPORTEDIMAGE,
                        "CMYK TIFF must be stripped, 8 or 16 bits, unsigned, top-left");
    }
    status = ReadTiffScanlines(pTiff, nWidth, nHeight, PIXELKIND::CMYK, false, pImage);
  } else if (bPlain && (nPhotometric == PHOTOMETRIC_MINISBLACK ||
                        nPhotometric == PHOTOMETRIC_MINISWHITE) && nColour == 1) {
    status = ReadTiffScanlines(pTiff, nWidth, nHeight, PIXELKIND::GREY,
                               nPhotometric == PHOTOMETRIC_MINISWHITE, pImage);
  } else if (bPlain && nPhotometric == PHOTOMETRIC_RGB && nColour == 3) {
    status = ReadTiffScanlines(pTiff, nWidth, nHeight, PIXELKIND::RGB, false, pImage);
  } else {
    // Bilevel or tiled grey stays a grey image; palettes and YCbCr become RGB.
    const bool bGrey = nPhotometric == PHOTOMETRIC_MINISBLACK ||
                       nPhotometric == PHOTOMETRIC_MINISWHITE;
    status = ReadTiffRgba(pTiff, nWidth, nHeight, bGrey, pImage);
  }
  if (!status.Ok()) return status;
  // A missing or unusable resolution is no error: the pixels still count as read.
  ReadTiffResolution(pTiff, pImage);
  return {};
}

CTCONVSTATUS WriteTiff(const IMAGE& image, FILE* pStream) {
  InstallTiffHandlers();
  // libtiff writes to the descriptor, past the stream's buffer.
  if (std::fflush(pStream) != 0) return MakeStatus(CTCONV_WRITE, std::strerror(errno));
  const int fd = DuplicateDescriptor(pStream);
  if (fd < 0) return MakeStatus(CTCONV_WRITE, std::strerror(errno));
  TIFF* pTiff = TIFFFdOpen(fd, "output", "w");
  if (pTiff == nullptr) {
    // libtiff owns the descriptor only once the open succeeds. After that TIFFClose closes it,
    // through the handle below.
    CloseDescriptor(fd);
    return TiffFailure(CTCONV_WRITE, "cannot start the TIFF file");
  }
  TIFFHANDLE tiff(pTiff);
  const int nChannels = image.Channels();
  TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.nWidth));
  TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.nHeight));
  TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(nChannels));
  TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(pTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  switch (image.kind) {
    case PIXELKIND::GREY: TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); break;
    case PIXELKIND::RGB: TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); break;
    case PIXELKIND::CMYK:
      TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      TIFFSetField(pTiff, TIFFTAG_INKSET, INKSET_CMYK);
      break;
  }
  TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The shortest decimal is stored: a resolution of 2834645 is written as 72.
  TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, static_cast<float>(PerInchFromCt(image.nXResolution)));
  TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, static_cast<float>(PerInchFromCt(image.nYResolution)));
  // The default depends on the length of a scanline, so width, samples and bits must be set
  // before.
  TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(pTiff, 0));
  std::vector<uint8_t> row(image.Stride());
  for (int32_t y = 0; y < image.nHeight; ++y) {
    std::memcpy(row.data(), image.Row(y), row.size());  // libtiff may encode in place
    if (TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0) != 1) {
      return TiffFailure(CTCONV_WRITE, "cannot write a row");
    }
  }
  // Writes out what is still buffered while a failure can be returned.
  if (TIFFFlush(pTiff) != 1) return TiffFailure(CTCONV_WRITE, "cannot finish the TIFF file");
  // TIFFClose returns nothing, so a failure during it shows only as a kept message. The handle
  // must therefore be closed before the test below.
  tiff.reset();
  if (t_szTiffError[0] != 0) return TiffFailure(CTCONV_WRITE, "cannot finish the TIFF file");
  return {};
}
