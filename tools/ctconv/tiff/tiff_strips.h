// TIFF strips compressed apart from the file, so that many are compressed
// at once: each thread keeps a STRIPENCODER, gives it the rows of whole
// strips and gets back the bytes each strip is stored as, ready for
// TIFFWriteRawStrip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/ctconv/tiff/tiff_lzw.h"
#include "tools/ctconv/command/write_options.h"

struct STRIPLAYOUT {
  int32_t nWidth = 0;
  int nChannels = 1;
  uint32_t nRowsPerStrip = 1;
  TIFFCOMPRESSION compression = TIFFCOMPRESSION::LZW;
  int nLevel = 0;  // 0: the codec's default
  bool bPredictor = false;  // horizontal differencing before the codec

  size_t RowBytes() const { return static_cast<size_t>(nWidth) * static_cast<size_t>(nChannels); }
};

// The layout ctconv writes an image in with that compression: the predictor
// with every codec that takes it, strips of about 8 KiB for the codecs that
// start afresh often anyway and larger ones for deflate and zstd.
STRIPLAYOUT ChooseStripLayout(int32_t nWidth, int nChannels, TIFFCOMPRESSION compression, int nLevel);

// The TIFF compression tag's value.
uint16_t CompressionTag(TIFFCOMPRESSION compression);

class STRIPENCODER {
 public:
  explicit STRIPENCODER(const STRIPLAYOUT& layout);
  STRIPENCODER(const STRIPENCODER&) = delete;
  STRIPENCODER& operator=(const STRIPENCODER&) = delete;
  ~STRIPENCODER();

  // nRows rows at pRows, whole strips but for the image's last: the strips'
  // bytes one after another into *pOut, each strip's size into *pcbStrips.
  // False with the reason in *pError.
  bool Encode(const uint8_t* pRows, uint32_t nRows, std::vector<uint8_t>* pOut,
              std::vector<uint32_t>* pcbStrips, std::string* pError);

 private:
  bool EncodeStrip(const uint8_t* pRows, uint32_t nRows, std::vector<uint8_t>* pOut, size_t* pcbOut,
                   std::string* pError);

  STRIPLAYOUT m_layout;
  std::vector<uint8_t> m_predicted;  // a strip after the predictor
  void* m_pCompressor = nullptr;     // libdeflate's, zlib's or zstd's, by the layout
  std::unique_ptr<LZWENCODER> m_pLzw;
};
