/*
 * Parses the header of a Netpbm file from a byte buffer into a PNMHEADER. ParsePnmHeader checks
 * the magic number and runs a PNMSCANNER over the bytes; the fields are then read by one of two
 * routes, keyed lines for P7 and numbers in fixed order for P1 to P6. Ranges are checked next, and
 * ChooseLayout last turns tuple type and depth into a pixel kind and an alpha flag. The end flag
 * and header length are filled in even when the fields are bad, so a caller can tell a short
 * buffer from a broken header.
 */
#include "tools/ctconv/pnm/pnm_header.h"

#include <cctype>

#include "tools/ctconv/pnm/pnm_scanner.h"

namespace {

CTCONVSTATUS Bad(const char* pszWhy) { return MakeStatus(CTCONV_BADIMAGE, pszWhy); }

// Fields may come in any order, and a repeated one overwrites the earlier value. A missing number
// stays 0 and is refused later, by the size and maximum checks or by ChooseLayout.
CTCONVSTATUS ReadPamFields(PNMSCANNER* pScanner, PNMHEADER* pHeader) {
  pScanner->SkipLine();
  for (;;) {
    if (pScanner->AtEnd()) return Bad("PAM header has no ENDHDR");
    const std::string key = pScanner->ReadWord();
    if (key.empty()) return Bad("PAM header has no ENDHDR");
    if (key[0] == '#') {
      pScanner->SkipLine();
      continue;
    }
    if (key == "ENDHDR") {
      // Moves past the newline too, so that the scanner's position is the first sample byte.
      pScanner->SkipLine();
      return {};
    }
    bool bNumber = true;
    if (key == "WIDTH") {
      bNumber = pScanner->ReadNumber(&pHeader->nWidth);
    } else if (key == "HEIGHT") {
      bNumber = pScanner->ReadNumber(&pHeader->nHeight);
    } else if (key == "DEPTH") {
      bNumber = pScanner->ReadNumber(&pHeader->nDepth);
    } else if (key == "MAXVAL") {
      bNumber = pScanner->ReadNumber(&pHeader->nMax);
    } else if (key == "TUPLTYPE") {
      pHeader->tupleType = pScanner->ReadWord();
    } else {
      pScanner->SkipLine();
    }
    // Stays true for TUPLTYPE and for unknown keys, which read no number.
    if (!bNumber) return Bad("PAM header field without a number");
  }
}

CTCONVSTATUS ReadFields(PNMSCANNER* pScanner, char cKind, PNMHEADER* pHeader) {
  if (cKind == '7') return ReadPamFields(pScanner, pHeader);
  pScanner->Skip(2);  // the magic number
  pHeader->bPlain = cKind == '1' || cKind == '2' || cKind == '3';
  pHeader->bBilevel = cKind == '1' || cKind == '4';
  pHeader->nDepth = (cKind == '3' || cKind == '6') ? 3 : 1;
  if (!pScanner->ReadNumber(&pHeader->nWidth) || !pScanner->ReadNumber(&pHeader->nHeight)) {
    return Bad("incomplete header");
  }
  if (pHeader->bBilevel) {
    pHeader->nMax = 1;  // and no maximum in the header
  } else if (!pScanner->ReadNumber(&pHeader->nMax)) {
    return Bad("incomplete header");
  }
  // Takes exactly one white-space byte: the next may be a sample whose value happens to look like
  // white space, such as 10 or 32.
  if (!pHeader->bPlain && !pScanner->EndBinaryHeader()) return Bad("incomplete header");
  return {};
}

// Channels: colour ones, then alpha if the tuple type has it.
CTCONVSTATUS ChooseLayout(PNMHEADER* pHeader) {
  // A named type decides the layout; without one the depth does, so an unnamed depth of 4 is RGB
  // with alpha and CMYK must be named.
  const std::string& type = pHeader->tupleType;
  const uint32_t nDepth = pHeader->nDepth;
  if (type == "GRAYSCALE" || type == "BLACKANDWHITE" || (type.empty() && nDepth == 1)) {
    pHeader->kind = PIXELKIND::GREY;
  } else if (type == "GRAYSCALE_ALPHA" || type == "BLACKANDWHITE_ALPHA" || (type.empty() && nDepth == 2)) {
    pHeader->kind = PIXELKIND::GREY;
    pHeader->bAlpha = true;
  } else if (type == "RGB" || (type.empty() && nDepth == 3)) {
    pHeader->kind = PIXELKIND::RGB;
  } else if (type == "RGB_ALPHA" || (type.empty() && nDepth == 4)) {
    pHeader->kind = PIXELKIND::RGB;
    pHeader->bAlpha = true;
  } else if (type == "CMYK") {
    pHeader->kind = PIXELKIND::CMYK;
  } else if (type == "CMYK_ALPHA") {
    pHeader->kind = PIXELKIND::CMYK;
    pHeader->bAlpha = true;
  } else {
    return MakeStatus(CTCONV_UNSUPPORTEDIMAGE,
                      "PAM tuple type " + (type.empty() ? "of depth " + std::to_string(nDepth) : type));
  }
  // The enumerator's value serves as the number of colour samples, so RGB_ALPHA needs a depth of 3
  // + 1 = 4.
  const uint32_t nColour = static_cast<uint32_t>(pHeader->kind);
  if (nDepth != nColour + (pHeader->bAlpha ? 1 : 0)) return Bad("depth does not match the tuple type");
  return {};
}

}  // namespace

CTCONVSTATUS ParsePnmHeader(const uint8_t* pBytes, size_t cbBytes, PNMHEADER* pHeader) {
  *pHeader = PNMHEADER{};
  if (pBytes == nullptr || cbBytes < 3) {
    // The file may hold more than these bytes, so the caller is told to try a longer prefix.
    pHeader->bReachedEnd = true;
    return Bad("too short");
  }
  const char cKind = static_cast<char>(pBytes[1]);
  // A comment may follow the magic number at once.
  if (pBytes[0] != 'P' || cKind < '1' || cKind > '7' || (!std::isspace(pBytes[2]) && pBytes[2] != '#')) {
    return Bad("not a PNM file");
  }
  PNMSCANNER scanner(pBytes, cbBytes);
  CTCONVSTATUS status = ReadFields(&scanner, cKind, pHeader);
  // Set before the status is looked at: a number cut off by the end of the buffer may parse well
  // yet be wrong.
  pHeader->bReachedEnd = scanner.ReachedEnd();
  pHeader->cbHeader = scanner.Position();
  if (!status.Ok()) return status;
  if (pHeader->nWidth == 0 || pHeader->nHeight == 0) return Bad("the image is empty");
  // The upper limit keeps a binary sample within two bytes.
  if (pHeader->nMax == 0 || pHeader->nMax > 65535) return Bad("maximum sample value out of range");
  return ChooseLayout(pHeader);
}
