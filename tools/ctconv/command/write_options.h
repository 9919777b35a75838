// How the writers compress, and on how many threads.
#pragma once

#include <cstdint>
#include <functional>

enum class TIFFCOMPRESSION { NONE, LZW, DEFLATE, ZSTD, PACKBITS };

// Rows given with nChannels bytes a pixel, turned into the writer's own kind
// on the threads that compress (PNG's): the colour conversion of a CT file's
// inks runs there beside the deflate.
struct ROWCONVERSION {
  int nChannels = 4;
  std::function<void(const uint8_t* pIn, uint8_t* pOut, int32_t nPixels)> convert;
};

struct WRITEOPTIONS {
  TIFFCOMPRESSION compression = TIFFCOMPRESSION::LZW;
  int nLevel = 0;    // deflate (TIFF and PNG) 1 to 9, zstd 1 to 19; 0 the format's default
  int nThreads = 1;  // threads for one file: its encoder's, or those decoding a TIFF input's strips
  const ROWCONVERSION* pConversion = nullptr;  // PNG: rows as given there, converted on its threads
};

// The name --compress takes for it.
const char* CompressionName(TIFFCOMPRESSION compression);
// False when the name is none of them.
bool CompressionFromName(const char* pszName, TIFFCOMPRESSION* pCompression);
// False for zstd in a build without libzstd.
bool CompressionBuiltIn(TIFFCOMPRESSION compression);
