// PNG files through libpng, a row at a time (an interlaced file, whose rows
// come in seven passes over the image, is decoded whole first), read through
// the input already open.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/png/png_error.h"
#include "tools/ctconv/png/png_stored.h"
#include "tools/ctconv/image/resolution.h"
#include "tools/ctconv/image/samples.h"

namespace {

// What the decoder is set to deliver: 8-bit grey, grey-alpha, RGB or RGBA.
struct PNGLAYOUT {
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  int nChannels = 0;
  size_t cbRow = 0;
  bool bInterlaced = false;
  bool bPaletteGrey = false;  // a palette of grey entries only
  uint32_t nPerMetreX = 0;    // 0: not stated
  uint32_t nPerMetreY = 0;
  bool bAspectOnly = false;   // pHYs without a unit: the two values' ratio alone
  std::vector<uint8_t> iccProfile;  // iCCP's profile, inflated
};

// libpng's reads from the input; a short read is the file's end.
void ReadPngBytes(png_structp pPng, png_bytep pBytes, size_t cbBytes) {
  PNGSOURCE* pSource = static_cast<PNGSOURCE*>(png_get_io_ptr(pPng));
  if (!pSource->Read(pBytes, cbBytes)) png_error(pPng, errno != 0 ? std::strerror(errno) : "the file ends early");
}

bool ReadPngHeader(png_structp pPng, png_infop pInfo, PNGSOURCE* pSource, bool bChecked) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_set_read_fn(pPng, pSource, ReadPngBytes);
  if (bChecked) {
    png_set_crc_action(pPng, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(pPng, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  png_set_user_limits(pPng, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(pPng, pInfo);
  return true;
}

// What the IHDR claims, checked before libpng allocates its rows: the file
// must be able to hold the compressed rows, and the rows (the whole image
// when interlaced) must fit the budget.
CTCONVSTATUS CheckPngClaim(png_structp pPng, png_infop pInfo, uint64_t cbFile, uint64_t cbBudget) {
  const uint64_t nWidth = png_get_image_width(pPng, pInfo);
  const uint64_t nHeight = png_get_image_height(pPng, pInfo);
  const uint64_t nBitsPerPixel = uint64_t{png_get_bit_depth(pPng, pInfo)} * png_get_channels(pPng, pInfo);
  const bool bInterlaced = png_get_interlace_type(pPng, pInfo) != PNG_INTERLACE_NONE;
  const std::string claim = "IHDR width " + std::to_string(nWidth) + " and height " + std::to_string(nHeight) +
                            (bInterlaced ? ", interlaced" : "");
  // Each row: its filter byte and its samples, deflated.
  const uint64_t cbStoredRow = AddOrMax(MultiplyOrMax(nWidth, nBitsPerPixel) / 8 + 1, 1);
  CTCONVSTATUS status = CheckClaimHeld(claim, MultiplyOrMax(cbStoredRow, nHeight), cbFile, EXPANSION_DEFLATE);
  if (!status.Ok()) return status;
  // libpng's two rows at up to 8 bytes a pixel, ours of up to 4; the image
  // as decoded (8 bits a sample, alpha for a transparent colour) when interlaced.
  const int nColourType = png_get_color_type(pPng, pInfo);
  const uint64_t nDecodedChannels = ((nColourType & PNG_COLOR_MASK_COLOR) != 0 ? 3 : 1) +
                                    ((nColourType & PNG_COLOR_MASK_ALPHA) != 0 ||
                                     png_get_valid(pPng, pInfo, PNG_INFO_tRNS) != 0);
  uint64_t cbNeeded = MultiplyOrMax(nWidth, 2 * 8 + 4);
  if (bInterlaced) {
    cbNeeded = AddOrMax(cbNeeded, MultiplyOrMax(MultiplyOrMax(nWidth, nHeight), nDecodedChannels));
  }
  return CheckWorkingMemory(claim, cbNeeded, cbBudget);
}

bool ReadPngInfo(png_structp pPng, png_infop pInfo, PNGLAYOUT* pLayout) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  const int nColourType = png_get_color_type(pPng, pInfo);
  if (nColourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pPalette = nullptr;
    int nEntries = 0;
    png_get_PLTE(pPng, pInfo, &pPalette, &nEntries);
    pLayout->bPaletteGrey = true;
    for (int i = 0; i < nEntries; ++i) {
      if (pPalette[i].red != pPalette[i].green || pPalette[i].red != pPalette[i].blue) {
        pLayout->bPaletteGrey = false;
      }
    }
    png_set_palette_to_rgb(pPng);
  }
  if (nColourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(pPng);
  if (png_get_valid(pPng, pInfo, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(pPng);
  png_set_scale_16(pPng);
  pLayout->bInterlaced = png_set_interlace_handling(pPng) > 1;
  png_read_update_info(pPng, pInfo);
  pLayout->nWidth = png_get_image_width(pPng, pInfo);
  pLayout->nHeight = png_get_image_height(pPng, pInfo);
  pLayout->nChannels = png_get_channels(pPng, pInfo);
  pLayout->cbRow = png_get_rowbytes(pPng, pInfo);
  png_uint_32 nX = 0, nY = 0;
  int nUnit = 0;
  // pHYs must come before the image data; libpng ignores one after it.
  if (png_get_pHYs(pPng, pInfo, &nX, &nY, &nUnit) != 0 &&
      (nUnit == PNG_RESOLUTION_METER || nUnit == PNG_RESOLUTION_UNKNOWN)) {
    pLayout->nPerMetreX = nX;
    pLayout->nPerMetreY = nY;
    pLayout->bAspectOnly = nUnit == PNG_RESOLUTION_UNKNOWN;
  }
  png_charp pszName = nullptr;
  int nCompression = 0;
  png_bytep pProfile = nullptr;
  png_uint_32 cbProfile = 0;
  if (png_get_iCCP(pPng, pInfo, &pszName, &nCompression, &pProfile, &cbProfile) != 0 && pProfile != nullptr) {
    pLayout->iccProfile.assign(pProfile, pProfile + cbProfile);
  }
  return true;
}

bool ReadPngRow(png_structp pPng, uint8_t* pRow) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_read_row(pPng, pRow, nullptr);
  return true;
}

bool ReadPngImage(png_structp pPng, png_bytep* ppRows) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_read_image(pPng, ppRows);
  return true;
}

bool EndPngRead(png_structp pPng) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_read_end(pPng, nullptr);
  return true;
}

class PNGREADER : public IMAGEREADER {
 public:
  ~PNGREADER() override {
    if (m_pPng != nullptr) png_destroy_read_struct(&m_pPng, &m_pInfo, nullptr);
  }

  CTCONVSTATUS Open(FILE* pFile, uint64_t cbFile, uint64_t cbBudget) {
    m_pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_error, OnPngError, OnPngWarning);
    if (m_pPng == nullptr) return MakeStatus(CTCONV_NOMEMORY);
    m_pInfo = png_create_info_struct(m_pPng);
    if (m_pInfo == nullptr) return MakeStatus(CTCONV_NOMEMORY);
    // Half the budget at most for the whole inflate; the rest of the conversion streams.
    m_source.Open(pFile, cbFile, std::min(cbBudget / 2, kMostWholeInflate));
    if (!ReadPngHeader(m_pPng, m_pInfo, &m_source, m_source.Inflated())) return Failure();
    CTCONVSTATUS status = CheckPngClaim(m_pPng, m_pInfo, cbFile, cbBudget);
    if (!status.Ok()) return status;
    if (!ReadPngInfo(m_pPng, m_pInfo, &m_layout)) return Failure();
    const PNGLAYOUT& layout = m_layout;
    if (layout.nWidth == 0 || layout.nHeight == 0 ||
        layout.cbRow != size_t{layout.nWidth} * layout.nChannels ||
        layout.cbRow > static_cast<size_t>(kMaxImageBytes) / layout.nHeight) {
      return MakeStatus(CTCONV_TOOLARGE);
    }
    const bool bGrey = layout.nChannels <= 2 || layout.bPaletteGrey;
    if (!DescribeImage(layout.nWidth, layout.nHeight, bGrey ? PIXELKIND::GREY : PIXELKIND::RGB, &m_info)) {
      return MakeStatus(CTCONV_TOOLARGE);
    }
    int32_t nX = 0, nY = 0;
    if (layout.bAspectOnly ? CtFromAspect(layout.nPerMetreX, layout.nPerMetreY, &nX, &nY)
                           : CtFromPerMetre(layout.nPerMetreX, &nX) && CtFromPerMetre(layout.nPerMetreY, &nY)) {
      m_info.nXResolution = nX;
      m_info.nYResolution = nY;
    }
    m_info.iccProfile = layout.iccProfile;
    if (!layout.bInterlaced) {
      m_decoded.resize(layout.cbRow);
      return {};
    }
    m_decoded.resize(layout.cbRow * layout.nHeight);
    std::vector<png_bytep> rows(layout.nHeight);
    for (uint32_t y = 0; y < layout.nHeight; ++y) rows[y] = m_decoded.data() + layout.cbRow * y;
    if (!ReadPngImage(m_pPng, rows.data()) || !EndPngRead(m_pPng)) return Failure();
    return {};
  }

 protected:
  CTCONVSTATUS ReadNextRow(int32_t nRow, uint8_t* pRow) override {
    const PNGLAYOUT& layout = m_layout;
    const uint8_t* pDecoded = m_decoded.data();
    if (layout.bInterlaced) {
      pDecoded += layout.cbRow * static_cast<size_t>(nRow);
    } else {
      if (!ReadPngRow(m_pPng, m_decoded.data())) return Failure();
      if (nRow + 1 == m_info.nHeight && !EndPngRead(m_pPng)) return Failure();
    }
    const int nChannels = layout.nChannels;
    const bool bAlpha = nChannels == 2 || nChannels == 4;
    if (!bAlpha && nChannels == m_info.Channels()) {
      // The decoded row is the row: no alpha to lay over white.
      std::memcpy(pRow, pDecoded, m_info.Stride());
      return {};
    }
    const bool bGrey = m_info.kind == PIXELKIND::GREY;
    const int nColour = bAlpha ? nChannels - 1 : nChannels;
    for (uint32_t x = 0; x < layout.nWidth; ++x) {
      const uint8_t* pIn = &pDecoded[size_t{x} * nChannels];
      const uint8_t byAlpha = bAlpha ? pIn[nColour] : 255;
      if (bGrey) {
        pRow[x] = OverWhite(pIn[0], byAlpha);
      } else {
        for (int c = 0; c < 3; ++c) pRow[3 * x + c] = OverWhite(pIn[c], byAlpha);
      }
    }
    return {};
  }

 private:
  CTCONVSTATUS Failure() const { return MakeStatus(CTCONV_BADIMAGE, m_error.szText); }

  png_structp m_pPng = nullptr;
  png_infop m_pInfo = nullptr;
  PNGERROR m_error{};
  PNGSOURCE m_source;
  PNGLAYOUT m_layout;
  std::vector<uint8_t> m_decoded;  // one row, or the whole image when interlaced
};

}  // namespace

CTCONVSTATUS OpenPngReader(INPUTFILE* pInput, const READOPTIONS& options, std::unique_ptr<IMAGEREADER>* ppReader) {
  std::unique_ptr<PNGREADER> pReader(new PNGREADER);
  CTCONVSTATUS status = pReader->Open(pInput->Stream(), pInput->Size(), options.cbBudget);
  if (!status.Ok()) return status;
  *ppReader = std::move(pReader);
  return {};
}
