// LZW strips through libtiff's own encoder: a TIFF of just these rows is
// written into memory, and each strip's bytes are taken back from where
// libtiff put them. Only the strips are kept; its header and directory are
// thrown away.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "tools/ctconv/tiff_error.h"
#include "tools/ctconv/tiff_strips.h"

namespace {

// A growable buffer standing in for a file; libtiff gets its address as the client handle and
// passes it back to each callback. The size of bytes is the end of the file.
struct MEMORYFILE {
  std::vector<uint8_t> bytes;
  uint64_t nPosition = 0;
};

tmsize_t ReadMemory(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t WriteMemory(thandle_t hFile, void* pData, tmsize_t cbData) {
  MEMORYFILE* pFile = static_cast<MEMORYFILE*>(hFile);
  if (cbData < 0) return -1;
  const uint64_t nEnd = pFile->nPosition + static_cast<uint64_t>(cbData);
  // Only a write past the end grows the buffer: at size 100, 8 bytes at position 96 make it 104,
  // while 4 bytes at position 4 overwrite in place. If a seek went beyond the end, resize fills
  // the gap with zeros.
  if (nEnd > pFile->bytes.size()) pFile->bytes.resize(static_cast<size_t>(nEnd));
  std::memcpy(pFile->bytes.data() + pFile->nPosition, pData, static_cast<size_t>(cbData));
  pFile->nPosition = nEnd;
  return cbData;
}

toff_t SeekMemory(thandle_t hFile, toff_t nOffset, int nWhence) {
  MEMORYFILE* pFile = static_cast<MEMORYFILE*>(hFile);
  const uint64_t nBase = nWhence == SEEK_CUR ? pFile->nPosition : nWhence == SEEK_END ? pFile->bytes.size() : 0;
  // The offset is unsigned, so a step back arrives wrapped and the addition wraps it round again:
  // from 100, an offset of -4 gives 96.
  pFile->nPosition = nBase + nOffset;
  return pFile->nPosition;
}

// Nothing to release: the buffer belongs to EncodeLzwStrips, which still reads it after encoding.
int CloseMemory(thandle_t) { return 0; }
toff_t SizeMemory(thandle_t hFile) { return static_cast<MEMORYFILE*>(hFile)->bytes.size(); }
// Zero tells libtiff that there is no mapping, so it keeps to the other callbacks.
int MapMemory(thandle_t, void**, toff_t*) { return 0; }
void UnmapMemory(thandle_t, void*, toff_t) {}

}  // namespace

// Takes nRows packed rows of RowBytes() each. Strips are appended to whatever pOut already holds,
// and their sizes to pcbStrips, so that the run of bytes can be split again. False comes with a
// reason in pError.
bool EncodeLzwStrips(const STRIPLAYOUT& layout, const uint8_t* pRows, uint32_t nRows, std::vector<uint8_t>* pOut,
                     std::vector<uint32_t>* pcbStrips, std::string* pError) {
  TIFFMESSAGES messages;
  messages.pszName = "strip";
  const TIFFOPTIONS options = MakeTiffOptions(&messages);
  if (!options) {
    *pError = "out of memory";
    return false;
  }
  // Declared before the handle so that it is destroyed after it: closing the TIFF can still write
  // through the callbacks into this buffer.
  MEMORYFILE file;
  // Only a capacity guess to spare reallocations; WriteMemory grows the buffer if the strips need
  // more.
  file.bytes.reserve(layout.RowBytes() * nRows + layout.RowBytes() / 2 + 4096);
  TIFFHANDLE tiff(TIFFClientOpenExt(messages.pszName, "w", &file, ReadMemory, WriteMemory, SeekMemory, CloseMemory,
                                    SizeMemory, MapMemory, UnmapMemory, options.get()));
  if (!tiff) {
    *pError = TiffFailure(CTCONV_WRITE, "cannot start the LZW encoder", messages).detail;
    return false;
  }
  TIFF* pTiff = tiff.get();
  TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(layout.nWidth));
  TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, nRows);
  TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(layout.nChannels));
  TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, layout.nChannels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_SEPARATED);
  TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, layout.nRowsPerStrip);
  const size_t cbRow = layout.RowBytes();
  // Rounds up so that a short last strip counts: 10 rows at 4 a strip give (10 + 3) / 4 = 3
  // strips, starting at rows 0, 4 and 8, the last with 2 rows.
  const uint32_t nStrips = (nRows + layout.nRowsPerStrip - 1) / layout.nRowsPerStrip;
  for (uint32_t nStrip = 0; nStrip < nStrips; ++nStrip) {
    const uint32_t nFirst = nStrip * layout.nRowsPerStrip;
    const uint32_t nStripRows = std::min(layout.nRowsPerStrip, nRows - nFirst);
    const tmsize_t cbStrip = static_cast<tmsize_t>(cbRow * nStripRows);
    // libtiff takes the buffer as writable but the LZW encoder leaves it alone.
    if (TIFFWriteEncodedStrip(pTiff, nStrip, const_cast<uint8_t*>(pRows + nFirst * cbRow), cbStrip) != cbStrip) {
      *pError = TiffFailure(CTCONV_WRITE, "cannot encode a strip", messages).detail;
      return false;
    }
  }
  // libtiff writes a strip out when the next begins, the last at the flush.
  if (TIFFFlushData(pTiff) != 1) {
    *pError = TiffFailure(CTCONV_WRITE, "cannot encode a strip", messages).detail;
    return false;
  }
  for (uint32_t nStrip = 0; nStrip < nStrips; ++nStrip) {
    const uint64_t nOffset = TIFFGetStrileOffset(pTiff, nStrip);
    const uint64_t cbStrip = TIFFGetStrileByteCount(pTiff, nStrip);
    // The range must lie inside the buffer before iterators are made from it, and the size must
    // fit the 32-bit entry in pcbStrips.
    if (nOffset + cbStrip > file.bytes.size() || cbStrip > UINT32_MAX) {
      *pError = "the LZW encoder lost a strip";
      return false;
    }
    pOut->insert(pOut->end(), file.bytes.begin() + static_cast<ptrdiff_t>(nOffset),
                 file.bytes.begin() + static_cast<ptrdiff_t>(nOffset + cbStrip));
    pcbStrips->push_back(static_cast<uint32_t>(cbStrip));
  }
  return true;
}
