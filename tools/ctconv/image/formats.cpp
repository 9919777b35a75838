/*
 * Tells an image's format from its path's extension or, independently, from its leading bytes, and
 * maps a format back to an extension. Both tests answer UNKNOWN instead of failing and leave the
 * decision to the caller. The content test gives PAM for any netpbm kind, so PPM, PGM and PNM come
 * only from a name.
 */
#include "tools/ctconv/image/formats.h"

#include <cctype>
#include <cstring>

#include "cthost/cthost.h"

FORMAT FormatFromName(const std::string& path) {
  const size_t nDot = path.find_last_of('.');
  const size_t nSlash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: in "scans.v2/page" the dot is at 5 and
  // the slash at 8, so there is no extension.
  if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash)) {
    return FORMAT::UNKNOWN;
  }
  std::string extension = path.substr(nDot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "ct" || extension == "sct") return FORMAT::CT;
  if (extension == "tif" || extension == "tiff") return FORMAT::TIFF;
  if (extension == "png") return FORMAT::PNG;
  if (extension == "ppm") return FORMAT::PPM;
  if (extension == "pgm") return FORMAT::PGM;
  if (extension == "pnm") return FORMAT::PNM;
  if (extension == "pam") return FORMAT::PAM;
  return FORMAT::UNKNOWN;
}

FORMAT FormatFromContent(const uint8_t* pBytes, size_t cbBytes) {
  if (cbBytes >= 8 && std::memcmp(pBytes, "\x89PNG\r\n\x1a\n", 8) == 0) return FORMAT::PNG;
  // Both byte orders, each with the mark of classic TIFF (42, '*') and of BigTIFF (43, '+'). The
  // marks hold a zero byte, so they are compared by length, not as strings.
  if (cbBytes >= 4 &&
      (std::memcmp(pBytes, "II*\0", 4) == 0 || std::memcmp(pBytes, "MM\0*", 4) == 0 ||
       std::memcmp(pBytes, "II+\0", 4) == 0 || std::memcmp(pBytes, "MM\0+", 4) == 0)) {
    return FORMAT::TIFF;
  }
  // Netpbm before CT: a PNM file's pixels may hold "CT" where a CT header has its mark.
  if (cbBytes >= 3 && pBytes[0] == 'P' && pBytes[1] >= '1' && pBytes[1] <= '7' &&
      (std::isspace(pBytes[2]) || pBytes[2] == '#')) {
    return FORMAT::PAM;
  }
  if (CtHostLooksLikeCt(pBytes, cbBytes)) return FORMAT::CT;
  return FORMAT::UNKNOWN;
}

const char* ExtensionOf(FORMAT format) {
  switch (format) {
    case FORMAT::CT: return ".ct";
    case FORMAT::TIFF: return ".tif";
    case FORMAT::PNG: return ".png";
    case FORMAT::PPM: return ".ppm";
    case FORMAT::PGM: return ".pgm";
    case FORMAT::PNM: return ".pnm";
    case FORMAT::PAM: return ".pam";
    default: return "";
  }
}
