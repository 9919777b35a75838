// TIFF files through libtiff, a row at a time, on the input already open.
// Layouts the filter can take as they are (8 or 16 bits, grey, RGB or CMYK
// ink, at most one alpha sample) are decoded here, stripped or tiled, samples
// together or in planes: strips by scanlines (one handle a plane, so that
// every plane is read from its top down as a compressed one must be), tiles
// a row of tiles at a time. Everything else libtiff can render (palettes,
// bilevel, YCbCr...) goes through its RGBA interface a strip or a row of
// tiles at a time. Either way the file's orientation is applied here: rows
// from the top come straight from the file, other orientations from bands of
// stored rows (from the last band when the file starts at the bottom) or,
// when the stored rows are the image's columns, from bands of stored columns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/image/resolution.h"
#include "tools/ctconv/image/samples.h"
#include "tools/ctconv/tiff/tiff_input.h"
#include "tools/ctconv/tiff/tiff_strip_pool.h"

namespace {

// Stored columns a band of them holds at most: the band spans every stored row.
constexpr size_t kColumnBandBytes = size_t{64} << 20;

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
  const double dX = SnapDecimal(fX);
  const double dY = SnapDecimal(fY);
  if (nUnit == RESUNIT_NONE) {
    if (CtFromAspect(dX, dY, &nX, &nY)) {
      pInfo->nXResolution = nX;
      pInfo->nYResolution = nY;
    }
    return;
  }
  if (nUnit != RESUNIT_INCH && !bCm) return;  // a unit the format does not define: keep the default
  if ((bCm ? CtFromPerCentimetre(dX, &nX) : CtFromPerInch(dX, &nX)) &&
      (bCm ? CtFromPerCentimetre(dY, &nY) : CtFromPerInch(dY, &nY))) {
    pInfo->nXResolution = nX;
    pInfo->nYResolution = nY;
  }
}

// An IEEE half, single or double sample of 0 to 1 as 8 bits, clipped (NaN as 0).
uint8_t ScaleFloat(double dValue) {
  if (!(dValue > 0)) return 0;
  if (dValue >= 1) return 255;
  return static_cast<uint8_t>(dValue * 255 + 0.5);
}

double HalfValue(uint16_t nHalf) {
  const int nExponent = (nHalf >> 10) & 0x1F;
  const double dFraction = nHalf & 0x3FF;
  double dValue = nExponent == 0    ? std::ldexp(dFraction, -24)
                  : nExponent == 31 ? (dFraction == 0 ? INFINITY : NAN)
                                    : std::ldexp(1024 + dFraction, nExponent - 25);
  return (nHalf & 0x8000) != 0 ? -dValue : dValue;
}

// Sample nIndex of a stored row as 8 bits; libtiff gives host order.
uint8_t SampleAt(const uint8_t* pScanline, size_t nIndex, uint16_t nBits, bool bFloat) {
  if (nBits == 8) return pScanline[nIndex];
  if (nBits == 16) {
    uint16_t nWord = 0;
    std::memcpy(&nWord, pScanline + nIndex * 2, 2);
    return bFloat ? ScaleFloat(HalfValue(nWord)) : ScaleSample(nWord, 65535);
  }
  if (nBits == 32) {
    uint32_t nWord = 0;
    std::memcpy(&nWord, pScanline + nIndex * 4, 4);
    if (!bFloat) return static_cast<uint8_t>((uint64_t{nWord} * 255 + 0x7FFFFFFF) / 0xFFFFFFFF);
    float fValue = 0;
    std::memcpy(&fValue, &nWord, 4);
    return ScaleFloat(fValue);
  }
  double dValue = 0;
  std::memcpy(&dValue, pScanline + nIndex * 8, 8);
  return ScaleFloat(dValue);
}

// One stored row's samples as 8 bits into a row of nUsed samples a pixel:
// nCount samples of each of nWidth pixels, nStep apart, from sample nFirst.
void GatherSamples(const uint8_t* pScanline, uint16_t nBits, bool bFloat, uint32_t nWidth, int nStep, int nCount,
                   int nFirst, int nUsed, uint8_t* pRow) {
  for (uint32_t x = 0; x < nWidth; ++x) {
    for (int s = 0; s < nCount; ++s) {
      const size_t nIndex = static_cast<size_t>(x) * nStep + s;
      pRow[static_cast<size_t>(x) * nUsed + nFirst + s] = SampleAt(pScanline, nIndex, nBits, bFloat);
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

// The pixels of a row in the opposite order.
void MirrorRow(uint8_t* pRow, uint32_t nWidth, int nChannels) {
  for (uint32_t x = 0, nLast = nWidth - 1; x < nLast; ++x, --nLast) {
    for (int c = 0; c < nChannels; ++c) {
      std::swap(pRow[static_cast<size_t>(x) * nChannels + c], pRow[static_cast<size_t>(nLast) * nChannels + c]);
    }
  }
}

// How the stored rows and columns lie in the image the file shows.
struct ORIENTATION {
  bool bTransposed = false;  // stored rows are the image's columns
  bool bRowsBackward = false;  // stored row 0 is the bottom row, or (transposed) the right column
  bool bColumnsBackward = false;  // stored column 0 is the right column, or (transposed) the bottom row
};

ORIENTATION OrientationOf(uint16_t nTag) {
  switch (nTag) {
    case ORIENTATION_TOPRIGHT: return {false, false, true};
    case ORIENTATION_BOTRIGHT: return {false, true, true};
    case ORIENTATION_BOTLEFT: return {false, true, false};
    case ORIENTATION_LEFTTOP: return {true, false, false};
    case ORIENTATION_RIGHTTOP: return {true, true, false};
    case ORIENTATION_RIGHTBOT: return {true, true, true};
    case ORIENTATION_LEFTBOT: return {true, false, true};
    default: return {};  // top-left, and values the format does not define
  }
}

// The fields that say how a TIFF's samples are laid out.
struct TIFFLAYOUT {
  uint16_t nBits, nSamples, nFormat, nPhotometric, nPlanar;
};

const char* PhotometricName(uint16_t nPhotometric) {
  switch (nPhotometric) {
    case PHOTOMETRIC_MINISWHITE: return "grey, white is zero";
    case PHOTOMETRIC_MINISBLACK: return "grey";
    case PHOTOMETRIC_RGB: return "RGB";
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_MASK: return "transparency mask";
    case PHOTOMETRIC_SEPARATED: return "separated";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
    case PHOTOMETRIC_LOGL: return "LogL";
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    default: return "unknown";
  }
}

const char* SampleFormatName(uint16_t nFormat) {
  switch (nFormat) {
    case SAMPLEFORMAT_UINT: return "unsigned integer";
    case SAMPLEFORMAT_INT: return "signed integer";
    case SAMPLEFORMAT_IEEEFP: return "floating-point";
    case SAMPLEFORMAT_COMPLEXINT: return "complex integer";
    case SAMPLEFORMAT_COMPLEXIEEEFP: return "complex floating-point";
    default: return "undefined";
  }
}

// "3 samples of 8 bits".
std::string DescribeSamples(const TIFFLAYOUT& layout) {
  return std::to_string(layout.nSamples) + (layout.nSamples == 1 ? " sample of " : " samples of ") +
         std::to_string(layout.nBits) + " bits";
}

// A layout ctconv does not read, in its fields: "a TIFF of 4-bit RGB
// (BitsPerSample 4, SamplesPerPixel 3, SampleFormat 1 unsigned integer,
// Photometric 2 RGB, PlanarConfiguration 1) is not one ctconv reads".
CTCONVSTATUS RefuseLayout(const TIFFLAYOUT& layout) {
  const bool bPlanes = layout.nPlanar == PLANARCONFIG_SEPARATE && layout.nSamples > 1;
  return MakeStatus(CTCONV_UNSUPPORTEDIMAGE,
                    "a TIFF of " + std::to_string(layout.nBits) + "-bit " +
                        (layout.nFormat == SAMPLEFORMAT_UINT ? "" : std::string(SampleFormatName(layout.nFormat)) + " ") +
                        (bPlanes ? "planar " : "") + PhotometricName(layout.nPhotometric) + " (BitsPerSample " +
                        std::to_string(layout.nBits) + ", SamplesPerPixel " + std::to_string(layout.nSamples) +
                        ", SampleFormat " + std::to_string(layout.nFormat) + " " + SampleFormatName(layout.nFormat) +
                        ", Photometric " + std::to_string(layout.nPhotometric) + " " +
                        PhotometricName(layout.nPhotometric) + ", PlanarConfiguration " +
                        std::to_string(layout.nPlanar) + ") is not one ctconv reads");
}

// "tag 273 (StripOffsets)".
std::string TagName(uint16_t nTag) {
  static const struct {
    uint16_t nTag;
    const char* pszName;
  } kNames[] = {{256, "ImageWidth"},      {257, "ImageLength"},     {258, "BitsPerSample"},
                {259, "Compression"},     {262, "Photometric"},     {273, "StripOffsets"},
                {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},    {279, "StripByteCounts"},
                {284, "PlanarConfiguration"}, {320, "ColorMap"},    {322, "TileWidth"},
                {323, "TileLength"},      {324, "TileOffsets"},     {325, "TileByteCounts"},
                {338, "ExtraSamples"},    {339, "SampleFormat"}};
  std::string name = "tag " + std::to_string(nTag);
  for (const auto& known : kNames) {
    if (known.nTag == nTag) name += std::string(" (") + known.pszName + ")";
  }
  return name;
}

uint32_t ExpansionOf(uint16_t nCompression) {
  switch (nCompression) {
    case COMPRESSION_NONE: return EXPANSION_NONE;
    case COMPRESSION_PACKBITS: return EXPANSION_PACKBITS;
    case COMPRESSION_LZW: return EXPANSION_LZW;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return EXPANSION_DEFLATE;
    default: return EXPANSION_UNBOUNDED;  // fax codes, JPEG, zstd...: the budget alone
  }
}

enum class DECODER { SCANLINES, TILES, RGBA };

class TIFFREADER : public IMAGEREADER {
 public:
  explicit TIFFREADER(const READOPTIONS& options) : m_nThreads(options.nThreads), m_cbBudget(options.cbBudget) {}
  ~TIFFREADER() override {
    if (m_bRgbaBegun) TIFFRGBAImageEnd(&m_rgba);
  }

  CTCONVSTATUS Open(INPUTFILE* pInput, int32_t nPage);

 protected:
  CTCONVSTATUS ReadNextRow(int32_t nRow, uint8_t* pRow) override;

 private:
  CTCONVSTATUS Failure(int nCode, const char* pszWhat) const { return TiffFailure(nCode, pszWhat, m_messages); }
  CTCONVSTATUS StartSamples(PIXELKIND kind, bool bMinIsWhite);
  CTCONVSTATUS StartRgba(bool bGrey, const TIFFLAYOUT& layout);
  // A strip's or tile's stored bytes: no more than its decoded ones (a
  // compressed one is smaller) and no more than the file.
  uint64_t RawBytes(uint64_t cbDecoded) const { return std::min(cbDecoded, m_cursor.cbSize); }
  // Counts cb more bytes of working memory against the budget.
  CTCONVSTATUS Reserve(uint64_t cb) {
    const uint64_t cbTotal = AddOrMax(m_cbReserved, cb);
    CTCONVSTATUS status = CheckWorkingMemory(m_claim, cbTotal, m_cbBudget);
    if (status.Ok()) m_cbReserved = cbTotal;
    return status;
  }
  CTCONVSTATUS StartBands();
  // Stored row nRow as pixels, by scanlines.
  CTCONVSTATUS ReadStoredRow(uint32_t nRow, uint8_t* pPixels);
  // Band nBand of stored rows as pixels into m_band; with tiles only the
  // columns from nFirstColumn, nColumns of them, are sure to be there.
  CTCONVSTATUS DecodeBand(uint32_t nBand, uint32_t nFirstColumn, uint32_t nColumns);
  CTCONVSTATUS DecodeTileBand(uint32_t nBand, uint32_t nFirstColumn, uint32_t nColumns);
  CTCONVSTATUS DecodeRgbaBand(uint32_t nBand);
  // The band of stored columns holding column nColumn into m_columns.
  CTCONVSTATUS LoadColumns(uint32_t nColumn);

  TIFFMESSAGES m_messages;  // outlives the handles
  TIFFCURSOR m_cursor;
  uint64_t m_nDirectory = 0;  // where the page's directory starts
  TIFFHANDLE m_tiff;
  int m_nThreads = 1;
  uint64_t m_cbBudget = 0;
  uint64_t m_cbReserved = 0;  // working memory counted so far
  std::string m_claim;        // the size the file claims, as messages quote it
  std::unique_ptr<TIFFSTRIPPOOL> m_pStrips;  // compressed strips decoded ahead on the threads
  DECODER m_decoder = DECODER::SCANLINES;
  uint32_t m_nStoredWidth = 0;
  uint32_t m_nStoredHeight = 0;
  ORIENTATION m_orientation;

  // Samples decoded here.
  std::vector<TIFFCURSOR> m_planeCursors;  // planes after the first, scanlines
  std::vector<TIFFHANDLE> m_planes;
  SAMPLELAYOUT m_layout{};
  uint16_t m_nBits = 8;
  bool m_bFloat = false;  // IEEE floating-point samples, 0 to 1
  uint16_t m_nSamples = 1;
  int m_nUsed = 1;          // colour samples and alpha
  bool m_bSeparate = false;  // one plane a sample
  bool m_bDirect = false;    // the scanline is the row
  std::vector<uint8_t> m_scanline;  // one stored row, or one tile
  std::vector<uint8_t> m_gathered;  // stored rows of colour and alpha samples
  uint32_t m_nTileWidth = 0;

  // RGBA: the raster of a band, in the file's own orientation.
  bool m_bRgbaBegun = false;
  TIFFRGBAImage m_rgba{};
  bool m_bGrey = false;
  std::vector<uint32_t> m_raster;

  // Bands of stored rows: strips or rows of tiles.
  uint32_t m_nBandRows = 1;
  std::vector<uint8_t> m_band;
  int64_t m_nBand = -1;  // the band m_band holds, -1 none
  // Bands of stored columns, each stored column a row of m_columns.
  uint32_t m_nBandColumns = 0;
  std::vector<uint8_t> m_columns;
  int64_t m_nFirstColumn = -1;  // the first column m_columns holds, -1 none
};

CTCONVSTATUS TIFFREADER::Open(INPUTFILE* pInput, int32_t nPage) {
  m_cursor.pStream = pInput->Stream();
  m_cursor.cbSize = pInput->Size();
  m_cursor.cbMostAllocated = m_cbBudget;
  std::vector<uint64_t>& pages = pInput->PageOffsets();
  if (pages.empty() && !FindTiffDirectories(m_cursor.pStream, m_cursor.cbSize, &pages)) {
    m_tiff.reset(OpenTiffInput(&m_cursor, 0, &m_messages));  // for libtiff's reason
    return Failure(CTCONV_BADIMAGE, "not a readable TIFF file");
  }
  const size_t nPages = pages.size();
  m_nPages = static_cast<int32_t>(nPages);
  if (nPage < 0 || static_cast<size_t>(nPage) >= nPages) {
    return MakeStatus(CTCONV_PAGE, "the file has " + std::to_string(nPages) +
                                       (nPages == 1 ? " page, 0" : " pages, 0 to " + std::to_string(nPages - 1)));
  }
  m_nDirectory = pages[static_cast<size_t>(nPage)];
  TIFFENTRY entry;
  if (FindOversizedTiffEntry(m_cursor.pStream, m_cursor.cbSize, m_nDirectory, &entry)) {
    return MakeStatus(CTCONV_BADIMAGE, TagName(entry.nTag) + " claims " + std::to_string(entry.nCount) +
                                           " values, " + DescribeBytes(MultiplyOrMax(entry.nCount, entry.cbValue)) +
                                           ", more than the file's " + DescribeBytes(m_cursor.cbSize) + " can hold");
  }
  m_tiff.reset(OpenTiffInput(&m_cursor, m_nDirectory, &m_messages));
  if (!m_tiff) {
    return Failure(CTCONV_BADIMAGE, nPage == 0 ? "not a readable TIFF file" : "cannot read the page");
  }
  TIFF* pTiff = m_tiff.get();
  uint16_t nPhotometric = 0, nSamples = 1, nBits = 1, nFormat = SAMPLEFORMAT_UINT, nExtra = 0;
  uint16_t nInkSet = INKSET_CMYK, nOrientation = ORIENTATION_TOPLEFT;
  uint16_t* pExtraTypes = nullptr;
  if (TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &m_nStoredWidth) != 1 ||
      TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &m_nStoredHeight) != 1 ||
      TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric) != 1) {
    return Failure(CTCONV_BADIMAGE, "missing size or photometric interpretation");
  }
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLEFORMAT, &nFormat);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraTypes);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_INKSET, &nInkSet);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &nOrientation);
  if (m_nStoredWidth == 0 || m_nStoredHeight == 0) return MakeStatus(CTCONV_BADIMAGE, "the image is empty");
  if (nExtra >= nSamples) return MakeStatus(CTCONV_BADIMAGE, "no colour samples");
  m_orientation = OrientationOf(nOrientation);

  uint16_t nCompression = COMPRESSION_NONE, nPlanar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_COMPRESSION, &nCompression);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
  const TIFFLAYOUT layout{nBits, nSamples, nFormat, nPhotometric, nPlanar};
  m_claim = "ImageWidth " + std::to_string(m_nStoredWidth) + " and ImageLength " + std::to_string(m_nStoredHeight);
  // Every pixel's samples (a YCbCr pixel's luma at least), as the file must hold them.
  const uint64_t nStoredSamples = nPhotometric == PHOTOMETRIC_YCBCR ? 1 : nSamples;
  const uint64_t cbDecoded =
      MultiplyOrMax(MultiplyOrMax(MultiplyOrMax(m_nStoredWidth, m_nStoredHeight), nStoredSamples), nBits) / 8;
  CTCONVSTATUS status = CheckClaimHeld(m_claim + ", " + DescribeSamples(layout), cbDecoded, m_cursor.cbSize,
                                       ExpansionOf(nCompression));
  if (!status.Ok()) return status;

  const int nColour = nSamples - nExtra;
  const bool bSamples = ((nBits == 8 || nBits == 16 || nBits == 32) && nFormat == SAMPLEFORMAT_UINT) ||
                        ((nBits == 16 || nBits == 32 || nBits == 64) && nFormat == SAMPLEFORMAT_IEEEFP);
  const bool bGrey = nPhotometric == PHOTOMETRIC_MINISBLACK || nPhotometric == PHOTOMETRIC_MINISWHITE;
  if (nPhotometric == PHOTOMETRIC_SEPARATED) {
    if (nInkSet != INKSET_CMYK || nColour != 4) {
      return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, "separated TIFF without exactly four CMYK inks");
    }
    if (!bSamples) return RefuseLayout(layout);
    status = StartSamples(PIXELKIND::CMYK, false);
  } else if (bSamples && bGrey && nColour == 1) {
    status = StartSamples(PIXELKIND::GREY, nPhotometric == PHOTOMETRIC_MINISWHITE);
  } else if (bSamples && nPhotometric == PHOTOMETRIC_RGB && nColour == 3) {
    status = StartSamples(PIXELKIND::RGB, false);
  } else if (nPhotometric == PHOTOMETRIC_CIELAB && nBits == 8 && nFormat == SAMPLEFORMAT_UINT && nColour == 3 &&
             nExtra == 0) {
    // The samples as stored, for the colour engine (libtiff's RGBA rendering of Lab is coarse).
    status = StartSamples(PIXELKIND::RGB, false);
    m_info.bLab = true;
  } else {
    // libtiff's rendering takes 1 to 16-bit unsigned samples only.
    if (nFormat == SAMPLEFORMAT_IEEEFP || nFormat == SAMPLEFORMAT_COMPLEXINT ||
        nFormat == SAMPLEFORMAT_COMPLEXIEEEFP || nBits > 16) {
      return RefuseLayout(layout);
    }
    if (TIFFIsTiled(pTiff) && nCompression == COMPRESSION_NONE) {
      status = Reserve(m_cursor.cbSize);  // the whole file, held
      if (!status.Ok()) return status;
      m_tiff.reset(OpenTiffInput(&m_cursor, m_nDirectory, &m_messages, true));
      if (!m_tiff) return Failure(CTCONV_BADIMAGE, "not a readable TIFF file");
    }
    status = StartRgba(bGrey, layout);
  }
  if (!status.Ok()) return status;
  ReadTiffResolution(m_tiff.get(), &m_info);
  // The colour profile is kept for a conversion that asks for it.
  uint32_t cbProfile = 0;
  const uint8_t* pProfile = nullptr;
  if (TIFFGetField(m_tiff.get(), TIFFTAG_ICCPROFILE, &cbProfile, &pProfile) == 1 && pProfile != nullptr) {
    m_info.iccProfile.assign(pProfile, pProfile + cbProfile);
  }
  return StartBands();
}

CTCONVSTATUS TIFFREADER::StartSamples(PIXELKIND kind, bool bMinIsWhite) {
  TIFF* pTiff = m_tiff.get();
  uint16_t nPlanar = PLANARCONFIG_CONTIG, nExtra = 0;
  uint16_t* pExtraTypes = nullptr;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &m_nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &m_nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraTypes);
  m_layout = SAMPLELAYOUT{kind, false, false, bMinIsWhite};
  uint16_t nFormat = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLEFORMAT, &nFormat);
  m_bFloat = nFormat == SAMPLEFORMAT_IEEEFP;
  // An RGB file's one unspecified extra sample is alpha, as the usual tools read it.
  const bool bUnspecifiedAlpha = kind == PIXELKIND::RGB && nExtra == 1 && pExtraTypes != nullptr &&
                                 pExtraTypes[0] == EXTRASAMPLE_UNSPECIFIED;
  m_layout.bAlpha = nExtra >= 1 && pExtraTypes != nullptr &&
                    (pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA || pExtraTypes[0] == EXTRASAMPLE_UNASSALPHA ||
                     bUnspecifiedAlpha);
  m_layout.bAssociated = m_layout.bAlpha && pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  const bool bTransposed = m_orientation.bTransposed;
  if (!DescribeImage(bTransposed ? m_nStoredHeight : m_nStoredWidth, bTransposed ? m_nStoredWidth : m_nStoredHeight,
                     kind, &m_info)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  const int nColour = static_cast<int>(kind);
  m_nUsed = nColour + (m_layout.bAlpha ? 1 : 0);
  m_bSeparate = nPlanar == PLANARCONFIG_SEPARATE && m_nSamples > 1;
  const size_t cbStoredRow = static_cast<size_t>(m_nStoredWidth) * nColour;

  if (TIFFIsTiled(pTiff)) {
    m_decoder = DECODER::TILES;
    uint32_t nTileHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_TILEWIDTH, &m_nTileWidth);
    TIFFGetField(pTiff, TIFFTAG_TILELENGTH, &nTileHeight);
    const tmsize_t cbTile = TIFFTileSize(pTiff);
    if (m_nTileWidth == 0 || nTileHeight == 0 || cbTile <= 0) return Failure(CTCONV_BADIMAGE, "no tile size");
    // A tile is sized by the file alone: no larger than the largest image.
    if (static_cast<uint64_t>(cbTile) > static_cast<uint64_t>(kMaxImageBytes)) return MakeStatus(CTCONV_TOOLARGE);
    m_nBandRows = std::min(nTileHeight, m_nStoredHeight);
    size_t cbGathered = 0;
    if (!SizeImage(m_nStoredWidth, m_nBandRows, m_nUsed, &cbGathered)) return MakeStatus(CTCONV_TOOLARGE);
    // libtiff's raw tile and ours decoded.
    CTCONVSTATUS status = Reserve(AddOrMax(static_cast<uint64_t>(cbTile), RawBytes(cbTile)) + cbGathered);
    if (!status.Ok()) return status;
    m_scanline.resize(static_cast<size_t>(cbTile));
    m_gathered.resize(cbGathered);
    return {};
  }
  const tmsize_t cbScanline = TIFFScanlineSize(pTiff);
  if (cbScanline <= 0) return Failure(CTCONV_BADIMAGE, "no scanline size");
  uint32_t nRowsPerStrip = 0;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &nRowsPerStrip);
  m_nBandRows = std::max<uint32_t>(1, std::min(nRowsPerStrip, m_nStoredHeight));
  // libtiff's raw strip (one plane's, each handle; scanlines are decoded
  // from it as they are asked for) and our rows.
  const uint64_t cbStrip = MultiplyOrMax(static_cast<uint64_t>(cbScanline), m_nBandRows);
  CTCONVSTATUS status = Reserve(MultiplyOrMax(AddOrMax(RawBytes(cbStrip), static_cast<uint64_t>(cbScanline)),
                                              m_bSeparate ? m_nUsed : 1) +
                                static_cast<uint64_t>(m_nStoredWidth) * m_nUsed);
  if (!status.Ok()) return status;
  m_bDirect = m_nBits == 8 && !m_bFloat && !m_bSeparate && m_nSamples == nColour && !m_layout.bAlpha && !bMinIsWhite &&
              static_cast<size_t>(cbScanline) == cbStoredRow;
  // Rows read from the top down: the strips can be decoded ahead, in order.
  if (!m_bSeparate && !m_orientation.bTransposed && !m_orientation.bRowsBackward &&
      TIFFSTRIPPOOL::Suits(pTiff, m_nThreads) && Reserve(TIFFSTRIPPOOL::MostBytes(m_nThreads)).Ok()) {
    m_pStrips.reset(new TIFFSTRIPPOOL);
    status = m_pStrips->Start(&m_cursor, m_nDirectory, pTiff, m_nThreads);
    if (!status.Ok()) return status;
  }
  if (m_bDirect) return {};
  m_scanline.resize(static_cast<size_t>(cbScanline));
  m_gathered.resize(static_cast<size_t>(m_nStoredWidth) * m_nUsed);
  if (!m_bSeparate) return {};
  // Planes after the first from handles of their own.
  m_planeCursors.resize(static_cast<size_t>(m_nUsed), m_cursor);
  m_planes.resize(static_cast<size_t>(m_nUsed));
  for (size_t nPlane = 1; nPlane < m_planes.size(); ++nPlane) {
    m_planes[nPlane].reset(OpenTiffInput(&m_planeCursors[nPlane], m_nDirectory, &m_messages));
    if (!m_planes[nPlane]) return Failure(CTCONV_BADIMAGE, "not a readable TIFF file");
  }
  return {};
}

CTCONVSTATUS TIFFREADER::StartRgba(bool bGrey, const TIFFLAYOUT& layout) {
  TIFF* pTiff = m_tiff.get();
  char szWhy[1024] = "";
  if (TIFFRGBAImageOK(pTiff, szWhy) != 1) return RefuseLayout(layout);
  m_decoder = DECODER::RGBA;
  m_bGrey = bGrey;
  const bool bTransposed = m_orientation.bTransposed;
  if (!DescribeImage(bTransposed ? m_nStoredHeight : m_nStoredWidth, bTransposed ? m_nStoredWidth : m_nStoredHeight,
                     bGrey ? PIXELKIND::GREY : PIXELKIND::RGB, &m_info)) {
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
  m_nBandRows = std::max<uint32_t>(1, std::min(nBandRows, m_nStoredHeight));
  size_t cbRaster = 0;  // four bytes a pixel
  if (!SizeImage(m_nStoredWidth, m_nBandRows, 4, &cbRaster)) return MakeStatus(CTCONV_TOOLARGE);
  // The raster, and libtiff's strip or tile row decoded and raw.
  const uint64_t cbDecodedBand = MultiplyOrMax(
      TIFFIsTiled(pTiff) ? static_cast<uint64_t>(std::max<tmsize_t>(0, TIFFTileRowSize(pTiff)))
                         : static_cast<uint64_t>(std::max<tmsize_t>(0, TIFFScanlineSize(pTiff))),
      m_nBandRows);
  CTCONVSTATUS status = Reserve(AddOrMax(cbRaster, AddOrMax(cbDecodedBand, RawBytes(cbDecodedBand))));
  if (!status.Ok()) return status;
  // Stops at the first error: a missing strip or tile must not read as blank.
  if (TIFFRGBAImageBegin(&m_rgba, pTiff, 1, szWhy) != 1) {
    // libtiff's reason when it says more than that it cannot (a colour map missing...).
    CTCONVSTATUS refusal = RefuseLayout(layout);
    if (std::strncmp(szWhy, "Sorry, can not handle", 21) != 0) refusal.detail += std::string(" (") + szWhy + ")";
    return refusal;
  }
  m_bRgbaBegun = true;
  // The raster as stored: the orientation is applied with the bands.
  m_rgba.req_orientation = m_rgba.orientation;
  m_raster.resize(cbRaster / 4);
  return {};
}

CTCONVSTATUS TIFFREADER::StartBands() {
  const bool bStraight = !m_orientation.bTransposed && !m_orientation.bRowsBackward;
  if (bStraight && m_decoder == DECODER::SCANLINES) return {};  // rows straight from the file
  const size_t cbPixel = static_cast<size_t>(m_info.Channels());
  const size_t cbBand = static_cast<size_t>(m_nStoredWidth) * m_nBandRows * cbPixel;  // within the image's size
  CTCONVSTATUS status = Reserve(cbBand + (m_orientation.bTransposed ? kColumnBandBytes : 0));
  if (!status.Ok()) return status;
  m_band.resize(cbBand);
  if (!m_orientation.bTransposed) return {};
  // As many stored columns as fit the budget; whole tiles of them when tiled.
  const size_t cbColumn = static_cast<size_t>(m_nStoredHeight) * cbPixel;
  uint32_t nColumns = static_cast<uint32_t>(std::min<size_t>(m_nStoredWidth, std::max<size_t>(1, kColumnBandBytes / cbColumn)));
  if (m_decoder == DECODER::TILES) {
    nColumns = std::min(m_nStoredWidth, std::max(m_nTileWidth, nColumns / m_nTileWidth * m_nTileWidth));
  }
  m_nBandColumns = nColumns;
  m_columns.resize(cbColumn * nColumns);
  return {};
}

CTCONVSTATUS TIFFREADER::ReadStoredRow(uint32_t nRow, uint8_t* pPixels) {
  const uint32_t nWidth = m_nStoredWidth;
  const int nUsed = m_nUsed;
  const uint8_t* pDecoded = nullptr;
  if (m_pStrips) {
    CTCONVSTATUS status = m_pStrips->Row(nRow, &pDecoded);
    if (!status.Ok()) return status;
  }
  if (m_bDirect) {
    if (pDecoded != nullptr) {
      std::memcpy(pPixels, pDecoded, static_cast<size_t>(nWidth) * m_info.Channels());
    } else if (TIFFReadScanline(m_tiff.get(), pPixels, nRow, 0) != 1) {
      return Failure(CTCONV_BADIMAGE, "cannot read a row");
    }
    return {};
  }
  if (m_planes.empty()) {
    if (pDecoded == nullptr) {
      if (TIFFReadScanline(m_tiff.get(), m_scanline.data(), nRow, 0) != 1) {
        return Failure(CTCONV_BADIMAGE, "cannot read a row");
      }
      pDecoded = m_scanline.data();
    }
    GatherSamples(pDecoded, m_nBits, m_bFloat, nWidth, m_nSamples, nUsed, 0, nUsed, m_gathered.data());
  } else {
    for (int nPlane = 0; nPlane < nUsed; ++nPlane) {
      TIFF* pPlane = nPlane == 0 ? m_tiff.get() : m_planes[static_cast<size_t>(nPlane)].get();
      if (TIFFReadScanline(pPlane, m_scanline.data(), nRow, static_cast<uint16_t>(nPlane)) != 1) {
        return Failure(CTCONV_BADIMAGE, "cannot read a row");
      }
      GatherSamples(m_scanline.data(), m_nBits, m_bFloat, nWidth, 1, 1, nPlane, nUsed, m_gathered.data());
    }
  }
  CompositeRow(m_gathered.data(), nWidth, m_layout, pPixels);
  return {};
}

CTCONVSTATUS TIFFREADER::DecodeBand(uint32_t nBand, uint32_t nFirstColumn, uint32_t nColumns) {
  switch (m_decoder) {
    case DECODER::TILES: return DecodeTileBand(nBand, nFirstColumn, nColumns);
    case DECODER::RGBA: return DecodeRgbaBand(nBand);
    case DECODER::SCANLINES: break;
  }
  const size_t cbRow = static_cast<size_t>(m_nStoredWidth) * m_info.Channels();
  const uint32_t nFirst = nBand * m_nBandRows;
  const uint32_t nRows = std::min(m_nBandRows, m_nStoredHeight - nFirst);
  for (uint32_t i = 0; i < nRows; ++i) {
    CTCONVSTATUS status = ReadStoredRow(nFirst + i, m_band.data() + cbRow * i);
    if (!status.Ok()) return status;
  }
  return {};
}

CTCONVSTATUS TIFFREADER::DecodeTileBand(uint32_t nBand, uint32_t nFirstColumn, uint32_t nColumns) {
  TIFF* pTiff = m_tiff.get();
  const uint32_t nTop = nBand * m_nBandRows;
  const uint32_t nRows = std::min(m_nBandRows, m_nStoredHeight - nTop);
  const uint32_t nTileWidth = m_nTileWidth;
  const size_t cbSample = m_nBits / 8;
  const int nStep = m_bSeparate ? 1 : m_nSamples;
  const size_t cbTileRow = static_cast<size_t>(nTileWidth) * nStep * cbSample;
  const uint32_t nEnd = nFirstColumn + nColumns;
  for (uint32_t nLeft = nFirstColumn / nTileWidth * nTileWidth; nLeft < nEnd; nLeft += nTileWidth) {
    const uint32_t nAcross = std::min(nTileWidth, m_nStoredWidth - nLeft);
    for (int nPlane = 0; nPlane < (m_bSeparate ? m_nUsed : 1); ++nPlane) {
      if (TIFFReadTile(pTiff, m_scanline.data(), nLeft, nTop, 0, static_cast<uint16_t>(nPlane)) < 0) {
        return Failure(CTCONV_BADIMAGE, "cannot read a tile");
      }
      for (uint32_t i = 0; i < nRows; ++i) {
        uint8_t* pGathered = &m_gathered[(static_cast<size_t>(i) * m_nStoredWidth + nLeft) * m_nUsed];
        if (m_bSeparate) {
          GatherSamples(m_scanline.data() + cbTileRow * i, m_nBits, m_bFloat, nAcross, 1, 1, nPlane, m_nUsed, pGathered);
        } else {
          GatherSamples(m_scanline.data() + cbTileRow * i, m_nBits, m_bFloat, nAcross, nStep, m_nUsed, 0, m_nUsed, pGathered);
        }
      }
    }
  }
  const size_t cbRow = static_cast<size_t>(m_nStoredWidth) * m_info.Channels();
  for (uint32_t i = 0; i < nRows; ++i) {
    CompositeRow(&m_gathered[static_cast<size_t>(i) * m_nStoredWidth * m_nUsed], m_nStoredWidth, m_layout,
                 m_band.data() + cbRow * i);
  }
  return {};
}

CTCONVSTATUS TIFFREADER::DecodeRgbaBand(uint32_t nBand) {
  const uint32_t nWidth = m_nStoredWidth;
  const uint32_t nTop = nBand * m_nBandRows;
  const uint32_t nRows = std::min(m_nBandRows, m_nStoredHeight - nTop);
  m_rgba.row_offset = static_cast<int>(nTop);
  m_rgba.col_offset = 0;
  if (TIFFRGBAImageGet(&m_rgba, m_raster.data(), nWidth, nRows) != 1) {
    return Failure(CTCONV_BADIMAGE, "cannot read the image");
  }
  const int nChannels = m_info.Channels();
  for (size_t i = 0; i < static_cast<size_t>(nWidth) * nRows; ++i) {
    const uint32_t nPixel = m_raster[i];
    const uint8_t byAlpha = static_cast<uint8_t>(TIFFGetA(nPixel));
    uint8_t* pOut = &m_band[i * nChannels];
    pOut[0] = OnPaper(TIFFGetR(nPixel), byAlpha);
    if (!m_bGrey) {
      pOut[1] = OnPaper(TIFFGetG(nPixel), byAlpha);
      pOut[2] = OnPaper(TIFFGetB(nPixel), byAlpha);
    }
  }
  return {};
}

CTCONVSTATUS TIFFREADER::LoadColumns(uint32_t nColumn) {
  const uint32_t nFirst = nColumn / m_nBandColumns * m_nBandColumns;
  if (m_nFirstColumn == nFirst) return {};
  m_nFirstColumn = -1;
  const uint32_t nColumns = std::min(m_nBandColumns, m_nStoredWidth - nFirst);
  const size_t cbPixel = static_cast<size_t>(m_info.Channels());
  const size_t cbColumn = static_cast<size_t>(m_nStoredHeight) * cbPixel;
  for (uint32_t nBand = 0; nBand * m_nBandRows < m_nStoredHeight; ++nBand) {
    CTCONVSTATUS status = DecodeBand(nBand, nFirst, nColumns);
    if (!status.Ok()) return status;
    const uint32_t nTop = nBand * m_nBandRows;
    const uint32_t nRows = std::min(m_nBandRows, m_nStoredHeight - nTop);
    for (uint32_t i = 0; i < nRows; ++i) {
      const uint8_t* pRow = &m_band[(static_cast<size_t>(i) * m_nStoredWidth + nFirst) * cbPixel];
      for (uint32_t c = 0; c < nColumns; ++c) {
        std::memcpy(&m_columns[cbColumn * c + (nTop + i) * cbPixel], pRow + c * cbPixel, cbPixel);
      }
    }
  }
  m_nBand = -1;  // m_band was used for every band
  m_nFirstColumn = nFirst;
  return {};
}

CTCONVSTATUS TIFFREADER::ReadNextRow(int32_t nRow, uint8_t* pRow) {
  const uint32_t y = static_cast<uint32_t>(nRow);
  const uint32_t nWidth = static_cast<uint32_t>(m_info.nWidth);
  const int nChannels = m_info.Channels();
  const ORIENTATION& o = m_orientation;
  if (o.bTransposed) {
    // Image row y is a stored column; its pixels run along the stored rows.
    const uint32_t nColumn = o.bColumnsBackward ? m_nStoredWidth - 1 - y : y;
    CTCONVSTATUS status = LoadColumns(nColumn);
    if (!status.Ok()) return status;
    const size_t cbColumn = static_cast<size_t>(m_nStoredHeight) * nChannels;
    std::memcpy(pRow, &m_columns[cbColumn * (nColumn - static_cast<uint32_t>(m_nFirstColumn))], cbColumn);
  } else if (m_band.empty()) {
    CTCONVSTATUS status = ReadStoredRow(y, pRow);
    if (!status.Ok()) return status;
  } else {
    const uint32_t nStored = o.bRowsBackward ? m_nStoredHeight - 1 - y : y;
    const uint32_t nBand = nStored / m_nBandRows;
    if (m_nBand != nBand) {
      m_nBand = -1;
      CTCONVSTATUS status = DecodeBand(nBand, 0, m_nStoredWidth);
      if (!status.Ok()) return status;
      m_nBand = nBand;
    }
    const size_t cbRow = static_cast<size_t>(m_nStoredWidth) * nChannels;
    std::memcpy(pRow, &m_band[cbRow * (nStored - nBand * m_nBandRows)], cbRow);
  }
  // Transposed, "rows backward" means the stored rows run from the right.
  const bool bMirror = o.bTransposed ? o.bRowsBackward : o.bColumnsBackward;
  if (bMirror) MirrorRow(pRow, nWidth, nChannels);
  if (m_info.bLab) {
    // TIFF's a and b are signed; the colour engine's are offset by 128.
    for (uint32_t x = 0; x < nWidth; ++x) {
      pRow[3 * x + 1] ^= 0x80;
      pRow[3 * x + 2] ^= 0x80;
    }
  }
  return {};
}

}  // namespace

CTCONVSTATUS OpenTiffReader(INPUTFILE* pInput, int32_t nPage, const READOPTIONS& options,
                            std::unique_ptr<IMAGEREADER>* ppReader) {
  std::unique_ptr<TIFFREADER> pReader(new TIFFREADER(options));
  CTCONVSTATUS status = pReader->Open(pInput, nPage);
  if (!status.Ok()) return status;
  *ppReader = std::move(pReader);
  return {};
}
