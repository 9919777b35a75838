// Netpbm files by hand: PGM and PPM (binary P5, P6 and plain P2, P3) and PAM (P7).
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "tools/ctconv/image_io.h"

namespace {

// A cursor over bytes it does not own, so they must outlive it. The reading and skipping methods
// stop at the end by themselves; Here and Advance check nothing, and their callers must first know
// that enough bytes are left.
class PNMPARSER {
 public:
  PNMPARSER(const uint8_t* pData, uint64_t cbData) : m_pData(pData), m_cbData(cbData) {}

  // Skips white space and comments (# to the end of the line).
  void SkipSpace() {
    while (m_nPos < m_cbData) {
      // The newline that ends a comment stays unread here and is skipped as white space on the
      // next turn.
      if (m_pData[m_nPos] == '#') {
        while (m_nPos < m_cbData && m_pData[m_nPos] != '\n') ++m_nPos;
      } else if (std::isspace(m_pData[m_nPos])) {
        ++m_nPos;
      } else {
        break;
      }
    }
  }

  // Fails when no digit follows or the value exceeds 32 bits, and then leaves *pnValue alone. It
  // stops at the first byte that is not a digit without consuming it.
  bool ReadNumber(uint32_t* pnValue) {
    SkipSpace();
    uint64_t nValue = 0;
    const uint64_t nStart = m_nPos;
    while (m_nPos < m_cbData && std::isdigit(m_pData[m_nPos])) {
      nValue = nValue * 10 + (m_pData[m_nPos++] - '0');
      // Tested after each digit, so the 64-bit value cannot overflow however long the number is:
      // 4294967295 passes, 4294967296 fails at its last digit.
      if (nValue > UINT32_MAX) return false;
    }
    if (m_nPos == nStart) return false;
    *pnValue = static_cast<uint32_t>(nValue);
    return true;
  }

  // Returns an empty string only when nothing but white space and comments was left.
  std::string ReadWord() {
    SkipSpace();
    std::string word;
    while (m_nPos < m_cbData && !std::isspace(m_pData[m_nPos])) word.push_back(static_cast<char>(m_pData[m_nPos++]));
    return word;
  }

  // The single white-space byte that ends a binary header.
  bool EndBinaryHeader() {
    if (m_nPos >= m_cbData || !std::isspace(m_pData[m_nPos])) return false;
    ++m_nPos;
    return true;
  }

  // The rest of the current line, for PAM headers.
  void SkipLine() {
    while (m_nPos < m_cbData && m_pData[m_nPos] != '\n') ++m_nPos;
    // Steps over the newline too, unless the data ends without one.
    if (m_nPos < m_cbData) ++m_nPos;
  }

  const uint8_t* Here() const { return m_pData + m_nPos; }
  uint64_t Left() const { return m_cbData - m_nPos; }
  void Advance(uint64_t cb) { m_nPos += cb; }

 private:
  const uint8_t* m_pData;
  uint64_t m_cbData;
  uint64_t m_nPos = 0;
};

// Numbers the header lacks stay 0, which ReadPnm rejects.
struct PNMHEADER {
  uint32_t nWidth = 0, nHeight = 0, nDepth = 0, nMax = 0;
  std::string tupleType;
  bool bPlain = false;
};

CTCONVSTATUS Bad(const char* pszWhy) { return MakeStatus(CTCONV_BADIMAGE, pszWhy); }

// Reads fields in whatever order they come until ENDHDR, and leaves the parser on the first sample
// byte after that line. It checks only that numbers can be read; ranges and the match of depth and
// tuple type are left to ReadPnm.
CTCONVSTATUS ReadPamHeader(PNMPARSER* pParser, PNMHEADER* pHeader) {
  // Passes the line with the magic number.
  pParser->SkipLine();
  for (;;) {
    if (pParser->Left() == 0) return Bad("PAM header has no ENDHDR");
    const std::string key = pParser->ReadWord();
    // Bytes may be left that are all white space or comments; without this test the loop would
    // take an empty key for an unknown field.
    if (key.empty()) return Bad("PAM header has no ENDHDR");
    if (key[0] == '#') {
      pParser->SkipLine();
      continue;
    }
    if (key == "ENDHDR") {
      pParser->SkipLine();
      return {};
    }
    bool bNumber = true;
    if (key == "WIDTH") {
      bNumber = pParser->ReadNumber(&pHeader->nWidth);
    } else if (key == "HEIGHT") {
      bNumber = pParser->ReadNumber(&pHeader->nHeight);
    } else if (key == "DEPTH") {
      bNumber = pParser->ReadNumber(&pHeader->nDepth);
    } else if (key == "MAXVAL") {
      bNumber = pParser->ReadNumber(&pHeader->nMax);
    } else if (key == "TUPLTYPE") {
      pHeader->tupleType = pParser->ReadWord();
    } else {
      // ReadWord stops before the newline, so this drops the rest of the same line even if the key
      // has no value.
      pParser->SkipLine();
    }
    if (!bNumber) return Bad("PAM header field without a number");
  }
}

}  // namespace

// Decodes the whole file into 8-bit pixels without alpha. The order of checks matters: header,
// ranges, layout, size and data length all come before pImage is allocated.
CTCONVSTATUS ReadPnm(const MAPPEDFILE& input, IMAGE* pImage) {
  PNMPARSER parser(input.Data(), input.Size());
  if (input.Size() < 3) return Bad("too short");
  const char cKind = static_cast<char>(input.Data()[1]);
  PNMHEADER header;
  if (cKind == '1' || cKind == '4') {
    return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, "bilevel PBM files are not supported");
  }
  if (cKind == '7') {
    CTCONVSTATUS status = ReadPamHeader(&parser, &header);
    if (!status.Ok()) return status;
  } else {
    parser.Advance(2);
    header.bPlain = cKind == '2' || cKind == '3';
    header.nDepth = (cKind == '2' || cKind == '5') ? 1 : 3;
    if (!parser.ReadNumber(&header.nWidth) || !parser.ReadNumber(&header.nHeight) ||
        !parser.ReadNumber(&header.nMax)) {
      return Bad("incomplete header");
    }
    // Exactly one byte is skipped, because the first sample may itself have the value of a
    // white-space character, such as 10.
    if (!header.bPlain && !parser.EndBinaryHeader()) return Bad("incomplete header");
  }
  if (header.nWidth == 0 || header.nHeight == 0) return Bad("the image is empty");
  if (header.nMax == 0 || header.nMax > 65535) return Bad("maximum sample value out of range");

  // Channels: colour ones, then alpha if the tuple type has it.
  PIXELKIND kind = PIXELKIND::GREY;
  bool bAlpha = false;
  const std::string& type = header.tupleType;
  // Files other than PAM have no tuple type, so depth alone decides. Depth 4 without a type counts
  // as RGB with alpha; CMYK must be named.
  if (type == "GRAYSCALE" || type == "BLACKANDWHITE" || (type.empty() && header.nDepth == 1)) {
    kind = PIXELKIND::GREY;
  } else if (type == "GRAYSCALE_ALPHA" || type == "BLACKANDWHITE_ALPHA" ||
             (type.empty() && header.nDepth == 2)) {
    bAlpha = true;
  } else if (type == "RGB" || (type.empty() && header.nDepth == 3)) {
    kind = PIXELKIND::RGB;
  } else if (type == "RGB_ALPHA" || (type.empty() && header.nDepth == 4)) {
    kind = PIXELKIND::RGB;
    bAlpha = true;
  } else if (type == "CMYK") {
    kind = PIXELKIND::CMYK;
  } else if (type == "CMYK_ALPHA") {
    kind = PIXELKIND::CMYK;
    bAlpha = true;
  } else {
    return MakeStatus(CTCONV_UNSUPPORTEDIMAGE, "PAM tuple type " + (type.empty() ? "of depth " + std::to_string(header.nDepth) : type));
  }
  const uint32_t nColour = static_cast<uint32_t>(kind);
  // Also keeps the sample loop within values: the largest accepted depth is CMYK with alpha, 4 + 1
  // = 5.
  if (header.nDepth != nColour + (bAlpha ? 1 : 0)) return Bad("depth does not match the tuple type");
  size_t cbImage = 0;
  if (!SizeImage(header.nWidth, header.nHeight, static_cast<int>(nColour), &cbImage)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  // The data must be there before the image is allocated: a binary sample
  // takes one or two bytes, a plain one a digit and a separator (the last
  // needs none). At most 2^31 pixels of up to five samples: no overflow.
  const uint64_t nSamples = uint64_t{cbImage} / nColour * header.nDepth;
  const uint64_t cbSample = header.nMax > 255 ? 2 : 1;
  // For 3 by 2 RGB pixels nSamples is 18: plain text needs at least 2 * 18 - 1 = 35 bytes, binary
  // 18, or 36 with a maximum above 255. With alpha nSamples is 18 / 3 * 4 = 24.
  const uint64_t cbLeast = header.bPlain ? 2 * nSamples - 1 : cbSample * nSamples;
  if (parser.Left() < cbLeast) return MakeStatus(CTCONV_TRUNCATED, "the image data is incomplete");
  if (!AllocateImage(pImage, header.nWidth, header.nHeight, kind)) return MakeStatus(CTCONV_TOOLARGE);
  // Without alpha nDepth equals nColour, so the file's bytes are laid out like the image's, and
  // the length check above covers the copy.
  if (!header.bPlain && cbSample == 1 && header.nMax == 255 && !bAlpha) {
    // Bytes as they stand: nothing to scale, no alpha to lay over paper.
    std::memcpy(pImage->pixels.data(), parser.Here(), pImage->pixels.size());
    return {};
  }
  const bool bInk = kind == PIXELKIND::CMYK;
  uint32_t values[5] = {};
  // The product is taken in 64 bits, since width times height can exceed 32.
  for (uint64_t nPixel = 0; nPixel < uint64_t{header.nWidth} * header.nHeight; ++nPixel) {
    for (uint32_t s = 0; s < header.nDepth; ++s) {
      uint32_t nValue = 0;
      if (header.bPlain) {
        // cbLeast is only a lower bound for text, as numbers may have several digits, so running
        // out is still possible here. The binary branches need no test: their bytes were counted
        // exactly.
        if (!parser.ReadNumber(&nValue)) return MakeStatus(CTCONV_TRUNCATED, "the image data is incomplete");
      } else if (cbSample == 2) {
        // The high byte comes first: 01 2C is 300.
        nValue = (uint32_t{parser.Here()[0]} << 8) | parser.Here()[1];
        parser.Advance(2);
      } else {
        nValue = parser.Here()[0];
        parser.Advance(1);
      }
      // Tested before scaling, which expects a value within 0 to nMax.
      if (nValue > header.nMax) return Bad("a sample exceeds the maximum value");
      values[s] = ScaleSample(nValue, header.nMax);
    }
    // Alpha is the sample after the colour ones; a file without it is treated as fully opaque.
    const uint8_t byAlpha = bAlpha ? static_cast<uint8_t>(values[nColour]) : 255;
    for (uint32_t c = 0; c < nColour; ++c) {
      const uint8_t bySample = static_cast<uint8_t>(values[c]);
      pImage->pixels[nPixel * nColour + c] = bInk ? InkOverPaper(bySample, byAlpha) : OverWhite(bySample, byAlpha);
    }
  }
  return {};
}

// Writes the header and then the pixels in one piece, as they are already 8-bit samples in file
// order. A failure can leave part of the file in the stream.
CTCONVSTATUS WritePnm(const IMAGE& image, bool bPam, FILE* pStream) {
  int nWritten = 0;
  if (bPam) {
    const char* pszType = image.kind == PIXELKIND::GREY ? "GRAYSCALE" : image.kind == PIXELKIND::RGB ? "RGB" : "CMYK";
    nWritten = std::fprintf(pStream, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                            image.nWidth, image.nHeight, image.Channels(), pszType);
  } else {
    // Refused before anything is written.
    if (image.kind == PIXELKIND::CMYK) return MakeStatus(CTCONV_DEPTH, "PGM and PPM hold no CMYK");
    nWritten = std::fprintf(pStream, "%s\n%d %d\n255\n", image.kind == PIXELKIND::GREY ? "P5" : "P6",
                            image.nWidth, image.nHeight);
  }
  // A failed header skips the pixels. Success means that the stream took the bytes; buffered ones
  // can still fail when the caller flushes or closes it.
  if (nWritten < 0 || std::fwrite(image.pixels.data(), 1, image.pixels.size(), pStream) != image.pixels.size()) {
    return MakeStatus(CTCONV_WRITE, std::strerror(errno));
  }
  return {};
}
