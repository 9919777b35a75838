// TIFF files through libtiff, a row at a time. Layouts the filter can take
// as they are (8 or 16 bits, grey, RGB or CMYK ink, at most one alpha
// sample, stripped, top-left) are read by scanlines: samples together from
// one handle, or one plane per sample, each plane from a handle of its own so
// that every plane is read from its top down as a compressed one must be.
// Everything else libtiff can render (palettes, bilevel, YCbCr, tiles, other
// orientations) goes through its RGBA interface a band of strips or tiles
// at a time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/ctconv/image_io.h"
#include "tools/ctconv/resolution.h"
#include "tools/ctconv/samples.h"
#include "tools/ctconv/tiff_error.h"

#ifdef _WIN32
#include "tools/ctconv/utf.h"
#endif

namespace {

// "m": read with read(), not through a mapping, so the pages of a large
// file are not all kept resident. libtiff 4.5 refuses uncompressed tiles read
// that way when their size is not a multiple of 1 KiB, so those are mapped.
constexpr const char* kReadMode = "rm";
constexpr const char* kMappedMode = "r";

TIFF* OpenTiffFile(const std::string& path, const char* pszMode) {
#ifdef _WIN32
  const std::u16string widePath = Utf16FromUtf8(path);
  return TIFFOpenW(reinterpret_cast<const wchar_t*>(widePath.c_str()), pszMode);
#else
  return TIFFOpen(path.c_str(), pszMode);
#endif
}

void ReadTiffResolution(TIFF* pTiff, IMAGEINFO* pInfo) {
  float fX = 0;
  float fY = 0;
  uint16_t nUnit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
  if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &fX) != 1) return;
  if (TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &fY) != 1) fY = fX;
  int32_t nX = 0;
  int32_t nY = 0;
  const bool bCm = nUnit == RESUNIT_CENTIMETER;
  if (nUnit != RESUNIT_INCH && !bCm) return;  // no absolute unit: keep the default
  const double dX = SnapDecimal(fX);
  const double dY = SnapDecimal(fY);
  if ((bCm ? CtFromPerCentimetre(dX, &nX) : CtFromPerInch(dX, &nX)) &&
      (bCm ? CtFromPerCentimetre(dY, &nY) : CtFromPerInch(dY, &nY))) {
    pInfo->nXResolution = nX;
    pInfo->nYResolution = nY;
  }
}

// One scanline's samples as 8 bits into a row of nUsed samples a pixel:
// nCount samples of each pixel, nStep apart in the scanline, from sample nFirst.
void GatherSamples(const uint8_t* pScanline, uint16_t nBits, uint32_t nWidth, int nStep, int nCount,
                   int nFirst, int nUsed, uint8_t* pRow) {
  const uint32_t nMax = nBits == 16 ? 65535 : 255;
  for (uint32_t x = 0; x < nWidth; ++x) {
    for (int s = 0; s < nCount; ++s) {
      const size_t nIndex = static_cast<size_t>(x) * nStep + s;
      uint32_t nValue = 0;
      if (nBits == 16) {
        uint16_t nWord = 0;
        std::memcpy(&nWord, pScanline + nIndex * 2, 2);  // libtiff gives host order
        nValue = nWord;
      } else {
        nValue = pScanline[nIndex];
      }
      pRow[static_cast<size_t>(x) * nUsed + nFirst + s] = ScaleSample(nValue, nMax);
    }
  }
}

struct SAMPLELAYOUT {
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
    const uint8_t byAlpha = layout.bAlpha ? pIn[nColour] : 255;
    for (int c = 0; c < nColour; ++c) {
      uint8_t bySample = pIn[c];
      if (layout.bMinIsWhite) bySample = static_cast<uint8_t>(255 - bySample);
      if (layout.kind == PIXELKIND::CMYK) {
        // Associated ink is already weighted by alpha.
        if (!layout.bAssociated) bySample = InkOverPaper(bySample, byAlpha);
      } else if (layout.bAssociated) {
        bySample = static_cast<uint8_t>(std::min(255, bySample + (255 - byAlpha)));
      } else {
        bySample = OverWhite(bySample, byAlpha);
      }
      pOut[static_cast<size_t>(x) * nColour + c] = bySample;
    }
  }
}

// A pixel of the RGBA raster, which holds associated alpha, on white paper.
uint8_t OnPaper(uint32_t nValue, uint8_t byAlpha) {
  return static_cast<uint8_t>(std::min<uint32_t>(255, nValue + (255 - byAlpha)));
}

class TIFFREADER : public IMAGEREADER {
 public:
  ~TIFFREADER() override {
    if (m_bRgbaBegun) TIFFRGBAImageEnd(&m_rgba);
  }

  CTCONVSTATUS Open(const std::string& path);

 protected:
  CTCONVSTATUS ReadNextRow(int32_t nRow, uint8_t* pRow) override {
    return m_bRgba ? ReadRgbaRow(nRow, pRow) : ReadScanlineRow(nRow, pRow);
  }

 private:
  CTCONVSTATUS StartScanlines(const std::string& path, PIXELKIND kind, bool bMinIsWhite);
  CTCONVSTATUS StartRgba(bool bGrey);
  CTCONVSTATUS ReadScanlineRow(int32_t nRow, uint8_t* pRow);
  CTCONVSTATUS ReadRgbaRow(int32_t nRow, uint8_t* pRow);

  TIFFHANDLE m_tiff;

  // Scanlines: one handle per plane read when the samples are in planes.
  std::vector<TIFFHANDLE> m_planes;
  SAMPLELAYOUT m_layout{};
  uint16_t m_nBits = 8;
  uint16_t m_nSamples = 1;
  int m_nUsed = 1;  // colour samples and alpha
  bool m_bDirect = false;  // the scanline is the row
  std::vector<uint8_t> m_scanline;
  std::vector<uint8_t> m_gathered;  // one row of colour and alpha samples

  // RGBA: bands of whole strips or tile rows, from the last one first when
  // the file's rows run from the bottom.
  bool m_bRgba = false;
  bool m_bRgbaBegun = false;
  TIFFRGBAImage m_rgba{};
  bool m_bGrey = false;
  bool m_bBottomFirst = false;
  uint32_t m_nBandRows = 1;
  std::vector<uint32_t> m_band;
  int64_t m_nBandFirst = -1;  // the file row the band starts at, -1 none yet
  uint32_t m_nBandHeight = 0;
};

CTCONVSTATUS TIFFREADER::Open(const std::string& path) {
  m_tiff.reset(OpenTiffFile(path, kReadMode));
  if (!m_tiff) return TiffFailure(CTCONV_BADIMAGE, "not a readable TIFF file");
  TIFF* pTiff = m_tiff.get();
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

  const int nColour = nSamples - nExtra;
  const bool bPlain = (nBits == 8 || nBits == 16) && nFormat == SAMPLEFORMAT_UINT &&
                      nOrientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(pTiff);
  const bool bGrey = nPhotometric == PHOTOMETRIC_MINISBLACK || nPhotometric == PHOTOMETRIC_MINISWHITE;
  CTCONVSTATUS status;
  if (nPhotometric == PHOTOMETRIC_SEPARATED) {
    if (nInkSet != INKSET_CMYK || nColour != 4) {
      return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, "separated TIFF without exactly four CMYK inks");
    }
    if (!bPlain) {
      return MakeStatus(CTCONV_UNSUPPORTEDIMAGE,
                        "CMYK TIFF must be stripped, 8 or 16 bits, unsigned, top-left");
    }
    status = StartScanlines(path, PIXELKIND::CMYK, false);
  } else if (bPlain && bGrey && nColour == 1) {
    status = StartScanlines(path, PIXELKIND::GREY, nPhotometric == PHOTOMETRIC_MINISWHITE);
  } else if (bPlain && nPhotometric == PHOTOMETRIC_RGB && nColour == 3) {
    status = StartScanlines(path, PIXELKIND::RGB, false);
  } else {
    uint16_t nCompression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_COMPRESSION, &nCompression);
    if (TIFFIsTiled(pTiff) && nCompression == COMPRESSION_NONE) {
      m_tiff.reset(OpenTiffFile(path, kMappedMode));
      if (!m_tiff) return TiffFailure(CTCONV_BADIMAGE, "not a readable TIFF file");
      pTiff = m_tiff.get();
    }
    status = StartRgba(bGrey);
  }
  if (!status.Ok()) return status;
  ReadTiffResolution(pTiff, &m_info);
  return {};
}

CTCONVSTATUS TIFFREADER::StartScanlines(const std::string& path, PIXELKIND kind, bool bMinIsWhite) {
  TIFF* pTiff = m_tiff.get();
  uint32_t nWidth = 0, nHeight = 0;
  uint16_t nPlanar = PLANARCONFIG_CONTIG, nExtra = 0;
  uint16_t* pExtraTypes = nullptr;
  TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
  TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &m_nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &m_nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraTypes);
  m_layout = SAMPLELAYOUT{kind, false, false, bMinIsWhite};
  m_layout.bAlpha = nExtra >= 1 && pExtraTypes != nullptr &&
                    (pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA || pExtraTypes[0] == EXTRASAMPLE_UNASSALPHA);
  m_layout.bAssociated = m_layout.bAlpha && pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  if (!DescribeImage(nWidth, nHeight, kind, &m_info)) return MakeStatus(CTCONV_TOOLARGE);
  const int nColour = static_cast<int>(kind);
  const int nUsed = nColour + (m_layout.bAlpha ? 1 : 0);
  m_nUsed = nUsed;
  const bool bSeparate = nPlanar == PLANARCONFIG_SEPARATE && m_nSamples > 1;

  const tmsize_t cbScanline = TIFFScanlineSize(pTiff);
  if (cbScanline <= 0) return TiffFailure(CTCONV_BADIMAGE, "no scanline size");
  m_bDirect = m_nBits == 8 && !bSeparate && m_nSamples == nColour && !m_layout.bAlpha && !bMinIsWhite &&
              static_cast<size_t>(cbScanline) == m_info.Stride();
  if (m_bDirect) return {};
  m_scanline.resize(static_cast<size_t>(cbScanline));
  m_gathered.resize(static_cast<size_t>(nWidth) * nUsed);
  if (!bSeparate) return {};
  // Planes after the first from handles of their own.
  m_planes.resize(static_cast<size_t>(nUsed));
  for (int nPlane = 1; nPlane < nUsed; ++nPlane) {
    m_planes[static_cast<size_t>(nPlane)].reset(OpenTiffFile(path, kReadMode));
    if (!m_planes[static_cast<size_t>(nPlane)]) return TiffFailure(CTCONV_BADIMAGE, "not a readable TIFF file");
  }
  return {};
}

CTCONVSTATUS TIFFREADER::ReadScanlineRow(int32_t nRow, uint8_t* pRow) {
  const uint32_t y = static_cast<uint32_t>(nRow);
  const uint32_t nWidth = static_cast<uint32_t>(m_info.nWidth);
  const int nUsed = m_nUsed;
  if (m_bDirect) {
    if (TIFFReadScanline(m_tiff.get(), pRow, y, 0) != 1) return TiffFailure(CTCONV_BADIMAGE, "cannot read a row");
    return {};
  }
  if (m_planes.empty()) {
    if (TIFFReadScanline(m_tiff.get(), m_scanline.data(), y, 0) != 1) {
      return TiffFailure(CTCONV_BADIMAGE, "cannot read a row");
    }
    GatherSamples(m_scanline.data(), m_nBits, nWidth, m_nSamples, nUsed, 0, nUsed, m_gathered.data());
  } else {
    for (int nPlane = 0; nPlane < nUsed; ++nPlane) {
      TIFF* pPlane = nPlane == 0 ? m_tiff.get() : m_planes[static_cast<size_t>(nPlane)].get();
      if (TIFFReadScanline(pPlane, m_scanline.data(), y, static_cast<uint16_t>(nPlane)) != 1) {
        return TiffFailure(CTCONV_BADIMAGE, "cannot read a row");
      }
      GatherSamples(m_scanline.data(), m_nBits, nWidth, 1, 1, nPlane, nUsed, m_gathered.data());
    }
  }
  CompositeRow(m_gathered.data(), nWidth, m_layout, pRow);
  return {};
}

CTCONVSTATUS TIFFREADER::StartRgba(bool bGrey) {
  TIFF* pTiff = m_tiff.get();
  char szWhy[1024] = "";
  if (TIFFRGBAImageOK(pTiff, szWhy) != 1) return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, szWhy);
  uint32_t nWidth = 0, nHeight = 0;
  TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
  TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
  m_bRgba = true;
  m_bGrey = bGrey;
  if (!DescribeImage(nWidth, nHeight, bGrey ? PIXELKIND::GREY : PIXELKIND::RGB, &m_info)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  // Bands of whole strips or tile rows: libtiff decodes a strip or tile from
  // its start for every request that touches it.
  uint32_t nBandRows = 0;
  if (TIFFIsTiled(pTiff)) {
    TIFFGetField(pTiff, TIFFTAG_TILELENGTH, &nBandRows);
  } else {
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &nBandRows);
  }
  m_nBandRows = std::max<uint32_t>(1, std::min(nBandRows, nHeight));
  size_t cbBand = 0;  // four bytes a pixel
  if (!SizeImage(nWidth, m_nBandRows, 4, &cbBand)) return MakeStatus(CTCONV_TOOLARGE);
  if (TIFFRGBAImageBegin(&m_rgba, pTiff, 0, szWhy) != 1) {
    RecordTiffMessage(szWhy);
    return TiffFailure(CTCONV_BADIMAGE, "cannot read the image");
  }
  m_bRgbaBegun = true;
  m_rgba.req_orientation = ORIENTATION_TOPLEFT;
  // The orientations whose first row is the bottom one: libtiff flips each
  // band, and the bands are read from the last.
  const uint16_t nOrientation = m_rgba.orientation;
  m_bBottomFirst = nOrientation == ORIENTATION_BOTRIGHT || nOrientation == ORIENTATION_BOTLEFT ||
                   nOrientation == ORIENTATION_RIGHTBOT || nOrientation == ORIENTATION_LEFTBOT;
  m_band.resize(cbBand / 4);
  return {};
}

CTCONVSTATUS TIFFREADER::ReadRgbaRow(int32_t nRow, uint8_t* pRow) {
  const uint32_t nHeight = static_cast<uint32_t>(m_info.nHeight);
  const uint32_t nWidth = static_cast<uint32_t>(m_info.nWidth);
  // The file row that shows as image row nRow.
  const uint32_t nFileRow = m_bBottomFirst ? nHeight - 1 - static_cast<uint32_t>(nRow) : static_cast<uint32_t>(nRow);
  if (m_nBandFirst < 0 || nFileRow < m_nBandFirst || nFileRow >= m_nBandFirst + m_nBandHeight) {
    const uint32_t nFirst = nFileRow / m_nBandRows * m_nBandRows;
    m_nBandHeight = std::min(m_nBandRows, nHeight - nFirst);
    m_nBandFirst = nFirst;
    m_rgba.row_offset = static_cast<int>(nFirst);
    m_rgba.col_offset = 0;
    if (TIFFRGBAImageGet(&m_rgba, m_band.data(), nWidth, m_nBandHeight) != 1) {
      return TiffFailure(CTCONV_BADIMAGE, "cannot read the image");
    }
  }
  // The band is upright: flipped by libtiff when the file runs from the bottom.
  const uint32_t nInBand = static_cast<uint32_t>(nFileRow - m_nBandFirst);
  const uint32_t nBandRow = m_bBottomFirst ? m_nBandHeight - 1 - nInBand : nInBand;
  const uint32_t* pPixels = &m_band[static_cast<size_t>(nBandRow) * nWidth];
  for (uint32_t x = 0; x < nWidth; ++x) {
    const uint32_t nPixel = pPixels[x];
    const uint8_t byAlpha = static_cast<uint8_t>(TIFFGetA(nPixel));
    if (m_bGrey) {
      pRow[x] = OnPaper(TIFFGetR(nPixel), byAlpha);
    } else {
      pRow[3 * x] = OnPaper(TIFFGetR(nPixel), byAlpha);
      pRow[3 * x + 1] = OnPaper(TIFFGetG(nPixel), byAlpha);
      pRow[3 * x + 2] = OnPaper(TIFFGetB(nPixel), byAlpha);
    }
  }
  return {};
}

}  // namespace

CTCONVSTATUS OpenTiffReader(const std::string& path, std::unique_ptr<IMAGEREADER>* ppReader) {
  InstallTiffHandlers(path);
  std::unique_ptr<TIFFREADER> pReader(new TIFFREADER);
  CTCONVSTATUS status = pReader->Open(path);
  if (!status.Ok()) return status;
  *ppReader = std::move(pReader);
  return {};
}
