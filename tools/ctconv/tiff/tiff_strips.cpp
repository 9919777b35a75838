/*
 * Turns rows of pixels into the stored bytes of TIFF strips, in memory. ChooseStripLayout settles
 * the strip height and whether the predictor runs, and a STRIPENCODER built on that layout cuts
 * the rows it is given into strips. EncodeStrip passes a strip through the predictor if asked,
 * then the codec, and appends the result to one shared buffer. Codec state is made on the first
 * strip that needs it and reused, so an encoder serves one thread at a time, yet a strip never
 * depends on the one before it.
 */
#include "tools/ctconv/tiff/tiff_strips.h"

#include <tiff.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#ifdef CTCONV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef CTCONV_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

constexpr int kDefaultDeflateLevel = 6;
#ifdef CTCONV_HAVE_ZSTD
constexpr int kDefaultZstdLevel = 3;  // zstd's own
#endif

// Each sample less the same sample of the pixel on its left, row by row.
void PredictRows(const uint8_t* pRows, uint32_t nRows, const STRIPLAYOUT& layout, uint8_t* pOut) {
  const size_t cbRow = layout.RowBytes();
  const size_t nChannels = static_cast<size_t>(layout.nChannels);
  for (uint32_t y = 0; y < nRows; ++y) {
    const uint8_t* pIn = pRows + y * cbRow;
    uint8_t* pTo = pOut + y * cbRow;
    // The first pixel has no left neighbour and is kept as it is; the min covers a row of no
    // bytes.
    std::memcpy(pTo, pIn, std::min(nChannels, cbRow));
    // The difference wraps modulo 256 and the reader's sum wraps back: 3 after 5 is stored as 254,
    // and 254 + 5 gives 3 again. Writing to a separate buffer keeps the left neighbour's original
    // value at hand.
    for (size_t i = nChannels; i < cbRow; ++i) pTo[i] = static_cast<uint8_t>(pIn[i] - pIn[i - nChannels]);
  }
}

// One row as PackBits: runs of three or more equal bytes repeated, the rest
// literal, neither longer than 128.
size_t PackBitsRow(const uint8_t* pIn, size_t cbIn, uint8_t* pOut) {
  size_t nOut = 0;
  size_t i = 0;
  while (i < cbIn) {
    size_t nRun = 1;
    while (i + nRun < cbIn && nRun < 128 && pIn[i + nRun] == pIn[i]) ++nRun;
    // A run of two stays literal, since as a repeat it would take two bytes as well and could
    // split a literal. The row 7 7 7 1 2 becomes 254 7, then 1 1 2.
    if (nRun >= 3) {
      // The count byte is 257 less the run, so 3 gives 254 and 128 gives 129, clear of the literal
      // counts 0 to 127.
      pOut[nOut++] = static_cast<uint8_t>(257 - nRun);
      pOut[nOut++] = pIn[i];
      i += nRun;
      continue;
    }
    // A literal up to the next run of three.
    size_t nLiteral = 0;
    while (i + nLiteral < cbIn && nLiteral < 128) {
      const size_t j = i + nLiteral;
      // This cannot stop at the first byte, as a run of three there was taken above. A literal
      // therefore has at least one byte, and the count less one below never wraps.
      if (j + 2 < cbIn && pIn[j] == pIn[j + 1] && pIn[j] == pIn[j + 2]) break;
      ++nLiteral;
    }
    pOut[nOut++] = static_cast<uint8_t>(nLiteral - 1);
    std::memcpy(pOut + nOut, pIn + i, nLiteral);
    nOut += nLiteral;
    i += nLiteral;
  }
  return nOut;
}

}  // namespace

uint16_t CompressionTag(TIFFCOMPRESSION compression) {
  switch (compression) {
    case TIFFCOMPRESSION::NONE: return COMPRESSION_NONE;
    case TIFFCOMPRESSION::LZW: return COMPRESSION_LZW;
    case TIFFCOMPRESSION::DEFLATE: return COMPRESSION_ADOBE_DEFLATE;
    case TIFFCOMPRESSION::ZSTD: return COMPRESSION_ZSTD;
    case TIFFCOMPRESSION::PACKBITS: return COMPRESSION_PACKBITS;
  }
  // Reached only by a value outside the enumerators.
  return COMPRESSION_NONE;
}

STRIPLAYOUT ChooseStripLayout(int32_t nWidth, int nChannels, TIFFCOMPRESSION compression, int nLevel) {
  STRIPLAYOUT layout;
  layout.nWidth = nWidth;
  layout.nChannels = nChannels;
  layout.compression = compression;
  layout.nLevel = nLevel;
  layout.bPredictor = compression == TIFFCOMPRESSION::LZW || compression == TIFFCOMPRESSION::DEFLATE ||
                      compression == TIFFCOMPRESSION::ZSTD;
  const bool bLarge = compression == TIFFCOMPRESSION::DEFLATE || compression == TIFFCOMPRESSION::ZSTD;
  const size_t cbStrip = bLarge ? 64 * 1024 : 8 * 1024;
  // Rows of 9000 bytes give 65536 / 9000 = 7 to a strip for deflate, but 0 for an 8 KiB strip,
  // which is raised to 1. RowBytes reads the width and channels, so they are set first.
  layout.nRowsPerStrip = static_cast<uint32_t>(std::max<size_t>(1, cbStrip / std::max<size_t>(1, layout.RowBytes())));
  return layout;
}

STRIPENCODER::STRIPENCODER(const STRIPLAYOUT& layout) : m_layout(layout) {}

STRIPENCODER::~STRIPENCODER() {
  if (m_pCompressor == nullptr) return;
  // The pointer is untyped, so these cases and #ifdefs must match the ones in EncodeStrip that
  // made it. LZW never sets it; m_pLzw frees itself.
  switch (m_layout.compression) {
    case TIFFCOMPRESSION::DEFLATE:
#ifdef CTCONV_HAVE_LIBDEFLATE
      libdeflate_free_compressor(static_cast<libdeflate_compressor*>(m_pCompressor));
#else
      deflateEnd(static_cast<z_stream*>(m_pCompressor));
      delete static_cast<z_stream*>(m_pCompressor);
#endif
      break;
#ifdef CTCONV_HAVE_ZSTD
    case TIFFCOMPRESSION::ZSTD: ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(m_pCompressor)); break;
#endif
    default: break;
  }
}

bool STRIPENCODER::Encode(const uint8_t* pRows, uint32_t nRows, std::vector<uint8_t>* pOut,
                          std::vector<uint32_t>* pcbStrips, std::string* pError) {
  const size_t cbRow = m_layout.RowBytes();
  pOut->clear();
  pcbStrips->clear();
  // Needs at least one row per strip, or the loop would not advance; ChooseStripLayout sees to
  // that.
  for (uint32_t nFirst = 0; nFirst < nRows; nFirst += m_layout.nRowsPerStrip) {
    const uint32_t nStripRows = std::min(m_layout.nRowsPerStrip, nRows - nFirst);
    size_t cbStrip = 0;
    if (!EncodeStrip(pRows + nFirst * cbRow, nStripRows, pOut, &cbStrip, pError)) return false;
    pcbStrips->push_back(static_cast<uint32_t>(cbStrip));
  }
  return true;
}

// Appends one strip to *pOut.
bool STRIPENCODER::EncodeStrip(const uint8_t* pRows, uint32_t nRows, std::vector<uint8_t>* pOut, size_t* pcbOut,
                               std::string* pError) {
  const size_t cbRow = m_layout.RowBytes();
  const size_t cbIn = cbRow * nRows;
  // Kept as an offset because each resize below may move the buffer.
  const size_t nAt = pOut->size();
  const uint8_t* pIn = pRows;
  if (m_layout.bPredictor) {
    m_predicted.resize(cbIn);
    PredictRows(pRows, nRows, m_layout, m_predicted.data());
    pIn = m_predicted.data();
  }
  switch (m_layout.compression) {
    case TIFFCOMPRESSION::NONE:
      pOut->insert(pOut->end(), pIn, pIn + cbIn);
      break;
    case TIFFCOMPRESSION::PACKBITS: {
      // The worst case is all literals, one count byte per 128: a row of 300 bytes needs at most
      // 303. A run saves at least the count byte of the literal it cuts short.
      pOut->resize(nAt + cbIn + (cbRow / 128 + 1) * nRows);
      size_t nOut = nAt;
      // TIFF packs PackBits rows separately, so no run may cross from one row into the next.
      for (uint32_t y = 0; y < nRows; ++y) nOut += PackBitsRow(pIn + y * cbRow, cbRow, pOut->data() + nOut);
      pOut->resize(nOut);
      break;
    }
    case TIFFCOMPRESSION::DEFLATE: {
      const int nLevel = m_layout.nLevel > 0 ? m_layout.nLevel : kDefaultDeflateLevel;
#ifdef CTCONV_HAVE_LIBDEFLATE
      if (m_pCompressor == nullptr) m_pCompressor = libdeflate_alloc_compressor(nLevel);
      libdeflate_compressor* pCompressor = static_cast<libdeflate_compressor*>(m_pCompressor);
      if (pCompressor == nullptr) {
        *pError = "out of memory";
        return false;
      }
      // With room for the worst case, a strip that does not shrink still fits; the excess is cut
      // off once the real size is known.
      pOut->resize(nAt + libdeflate_zlib_compress_bound(pCompressor, cbIn));
      const size_t cbOut = libdeflate_zlib_compress(pCompressor, pIn, cbIn, pOut->data() + nAt, pOut->size() - nAt);
      if (cbOut == 0) {
        *pError = "deflate failed";
        return false;
      }
      pOut->resize(nAt + cbOut);
#else
      z_stream* pStream = static_cast<z_stream*>(m_pCompressor);
      if (pStream == nullptr) {
        // The braces zero the allocator fields, which tells zlib to use its own.
        pStream = new z_stream{};
        if (deflateInit(pStream, nLevel) != Z_OK) {
          // m_pCompressor is still null here, so the destructor will not end a stream that never
          // started.
          delete pStream;
          *pError = "out of memory";
          return false;
        }
        m_pCompressor = pStream;
      } else {
        // Drops the last strip's history and zeroes total_out, which is read below as this strip's
        // size alone.
        deflateReset(pStream);
      }
      pOut->resize(nAt + deflateBound(pStream, static_cast<uLong>(cbIn)));
      pStream->next_in = const_cast<Bytef*>(pIn);
      pStream->avail_in = static_cast<uInt>(cbIn);
      pStream->next_out = pOut->data() + nAt;
      pStream->avail_out = static_cast<uInt>(pOut->size() - nAt);
      // One call is enough to finish, as the output has deflateBound's room.
      if (deflate(pStream, Z_FINISH) != Z_STREAM_END) {
        *pError = "deflate failed";
        return false;
      }
      pOut->resize(nAt + pStream->total_out);
#endif
      break;
    }
    case TIFFCOMPRESSION::ZSTD: {
#ifdef CTCONV_HAVE_ZSTD
      if (m_pCompressor == nullptr) m_pCompressor = ZSTD_createCCtx();
      ZSTD_CCtx* pContext = static_cast<ZSTD_CCtx*>(m_pCompressor);
      if (pContext == nullptr) {
        *pError = "out of memory";
        return false;
      }
      pOut->resize(nAt + ZSTD_compressBound(cbIn));
      // Each call writes a complete frame; the context only saves allocating the work memory
      // again.
      const size_t cbOut = ZSTD_compressCCtx(pContext, pOut->data() + nAt, pOut->size() - nAt, pIn, cbIn,
                                             m_layout.nLevel > 0 ? m_layout.nLevel : kDefaultZstdLevel);
      if (ZSTD_isError(cbOut)) {
        *pError = ZSTD_getErrorName(cbOut);
        return false;
      }
      pOut->resize(nAt + cbOut);
#else
      *pError = "zstd is not built in";
      return false;
#endif
      break;
    }
    case TIFFCOMPRESSION::LZW: {
      if (!m_pLzw) m_pLzw.reset(new LZWENCODER);
      pOut->resize(nAt + LZWENCODER::Bound(cbIn));
      pOut->resize(nAt + m_pLzw->Encode(pIn, cbIn, pOut->data() + nAt));
      break;
    }
  }
  *pcbOut = pOut->size() - nAt;
  return true;
}
