// How the writers compress, and on how many threads.
#pragma once

enum class TIFFCOMPRESSION { NONE, LZW, DEFLATE, ZSTD, PACKBITS };

struct WRITEOPTIONS {
  TIFFCOMPRESSION compression = TIFFCOMPRESSION::LZW;
  int nLevel = 0;    // deflate (TIFF and PNG) 1 to 9, zstd 1 to 19; 0 the format's default
  int nThreads = 1;  // threads for one file: its encoder's, or those decoding a TIFF input's strips
};

// The name --compress takes for it.
const char* CompressionName(TIFFCOMPRESSION compression);
// False when the name is none of them.
bool CompressionFromName(const char* pszName, TIFFCOMPRESSION* pCompression);
// False for zstd in a build without libzstd.
bool CompressionBuiltIn(TIFFCOMPRESSION compression);
