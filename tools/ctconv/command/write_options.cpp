#include "tools/ctconv/command/write_options.h"

#include <cstring>

namespace {

struct COMPRESSIONNAME {
  TIFFCOMPRESSION compression;
  const char* pszName;
};

constexpr COMPRESSIONNAME kNames[] = {
    {TIFFCOMPRESSION::NONE, "none"},       {TIFFCOMPRESSION::LZW, "lzw"},   {TIFFCOMPRESSION::DEFLATE, "deflate"},
    {TIFFCOMPRESSION::ZSTD, "zstd"},       {TIFFCOMPRESSION::PACKBITS, "packbits"},
};

}  // namespace

const char* CompressionName(TIFFCOMPRESSION compression) {
  for (const COMPRESSIONNAME& name : kNames) {
    if (name.compression == compression) return name.pszName;
  }
  return "?";
}

bool CompressionFromName(const char* pszName, TIFFCOMPRESSION* pCompression) {
  for (const COMPRESSIONNAME& name : kNames) {
    if (std::strcmp(name.pszName, pszName) != 0) continue;
    *pCompression = name.compression;
    return true;
  }
  return false;
}

bool CompressionBuiltIn(TIFFCOMPRESSION compression) {
#ifdef CTCONV_HAVE_ZSTD
  (void)compression;
  return true;
#else
  return compression != TIFFCOMPRESSION::ZSTD;
#endif
}
