#include "tools/ctconv/png/png_stored.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef CTCONV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

constexpr size_t kMostStoredBlock = 65535;  // a stored deflate block's LEN is 16 bits
constexpr uint64_t kMostDeflateExpansion = 1032;  // deflate's most bytes out for one in

bool SeekTo(FILE* pFile, uint64_t nOffset) {
#ifdef _WIN32
  return _fseeki64(pFile, static_cast<__int64>(nOffset), SEEK_SET) == 0;
#else
  return fseeko(pFile, static_cast<off_t>(nOffset), SEEK_SET) == 0;
#endif
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBigEndian32(uint32_t n, uint8_t* p) {
  p[0] = static_cast<uint8_t>(n >> 24);
  p[1] = static_cast<uint8_t>(n >> 16);
  p[2] = static_cast<uint8_t>(n >> 8);
  p[3] = static_cast<uint8_t>(n);
}

bool ReadExactly(FILE* pFile, void* pBytes, size_t cb) { return std::fread(pBytes, 1, cb, pFile) == cb; }

uint32_t Crc32(uint32_t nCrc, const void* pBytes, size_t cb) {
#ifdef CTCONV_HAVE_LIBDEFLATE
  // libdeflate starts afresh on a null buffer (an empty chunk's).
  return cb == 0 ? nCrc : libdeflate_crc32(nCrc, pBytes, cb);
#else
  (void)pBytes;
  (void)cb;
  return nCrc;
#endif
}

// Left uninitialised (the inflate fills it); untouched, the room costs nothing.
// Pages of 2 MiB (madvise) cost more here than they save: the kernel compacts for them.
BIGBYTES AllocateBytes(size_t cb) { return BIGBYTES(static_cast<uint8_t*>(std::malloc(cb == 0 ? 1 : cb))); }

bool AtStart(FILE* pFile) {
#ifdef _WIN32
  return _ftelli64(pFile) == 0;
#else
  return ftello(pFile) == 0;
#endif
}

}  // namespace

void FREEBYTES::operator()(uint8_t* p) const { std::free(p); }

void PNGSOURCE::Open(FILE* pFile, uint64_t cbFile, uint64_t cbCap) {
  m_pFile = pFile;
  // Only a stream that can go back to its start is read ahead.
  if (cbCap == 0 || !AtStart(pFile)) return;
  if (!Prepare(cbFile, cbCap)) {
    m_rows.reset();
    m_cbRows = 0;
    SeekTo(pFile, 0);
  }
}

bool PNGSOURCE::Prepare(uint64_t cbFile, uint64_t cbCap) {
#ifndef CTCONV_HAVE_LIBDEFLATE
  (void)cbFile;
  (void)cbCap;
  return false;
#else
  static const uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  uint8_t abStart[8 + 8 + 13 + 4];
  if (!ReadExactly(m_pFile, abStart, sizeof abStart) || std::memcmp(abStart, kSignature, 8) != 0 ||
      BigEndian32(abStart + 8) != 13 || std::memcmp(abStart + 12, "IHDR", 4) != 0) {
    return false;
  }
  const uint8_t* pHeader = abStart + 16;
  const uint64_t nWidth = BigEndian32(pHeader);
  const uint64_t nHeight = BigEndian32(pHeader + 4);
  const unsigned nBitDepth = pHeader[8];
  const unsigned nColourType = pHeader[9];
  static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  if (nWidth == 0 || nHeight == 0 || nWidth > 0x7FFFFFFF || nHeight > 0x7FFFFFFF || nColourType > 6 ||
      kChannels[nColourType] == 0 || nBitDepth == 0 || nBitDepth > 16 || pHeader[10] != 0 || pHeader[11] != 0 ||
      pHeader[12] != 0) {
    return false;  // interlaced, or anything libpng should judge itself
  }
  // Each row: its filter byte and its samples (at most 2^31 pixels of 64 bits: no overflow).
  const uint64_t cbRow = (nWidth * nBitDepth * kChannels[nColourType] + 7) / 8 + 1;
  if (cbRow > cbCap / nHeight) return false;
  const uint64_t cbRows = cbRow * nHeight;
  if (cbRows / kMostDeflateExpansion > cbFile) return false;  // more than the file can hold: libpng's path refuses it
  // Every chunk's claim against what is left of the file, and the CRC of
  // every critical chunk (libpng is then spared checking them): the IDAT
  // run's held, the others read into a piece of their own.
  if (Crc32(0, abStart + 12, 17) != BigEndian32(abStart + 29)) return false;
  // The IDAT run's data is at most the file, and at most what the cap leaves.
  const size_t cbMostStored = static_cast<size_t>(std::min(cbFile, cbCap - cbRows));
  BIGBYTES stored = AllocateBytes(cbMostStored);
  if (stored == nullptr) return false;
  size_t cbStored = 0;
  std::vector<uint8_t> other;
  uint64_t nAt = sizeof abStart;
  bool bInRun = false;
  bool bRunDone = false;
  for (;;) {
    uint8_t abChunk[8];
    if (!ReadExactly(m_pFile, abChunk, sizeof abChunk)) return false;
    const uint64_t cbData = BigEndian32(abChunk);
    if (cbData > 0x7FFFFFFF || cbFile < nAt + 12 || cbData > cbFile - nAt - 12) return false;
    const bool bIdat = std::memcmp(abChunk + 4, "IDAT", 4) == 0;
    if (bIdat && bRunDone) return false;  // a second run: libpng's error
    if (bIdat && !bInRun) m_nFirstIdat = nAt;
    if (!bIdat && bInRun) {
      m_nAfterIdat = nAt;
      bRunDone = true;
    }
    bInRun = bIdat;
    if (!bIdat) {
      const bool bEnd = std::memcmp(abChunk + 4, "IEND", 4) == 0;
      if ((abChunk[4] & 0x20) != 0) {
        if (!SeekTo(m_pFile, nAt + 12 + cbData)) return false;  // ancillary: libpng checks it
      } else {
        if (cbData > cbCap - cbRows - cbStored) return false;
        uint8_t abCrc[4];
        other.resize(static_cast<size_t>(cbData));
        if (!ReadExactly(m_pFile, other.data(), other.size()) || !ReadExactly(m_pFile, abCrc, sizeof abCrc) ||
            Crc32(Crc32(0, abChunk + 4, 4), other.data(), other.size()) != BigEndian32(abCrc)) {
          return false;
        }
      }
      nAt += 12 + cbData;
      if (bEnd) break;
      continue;
    }
    if (cbData > cbMostStored - cbStored) return false;
    uint8_t* pData = stored.get() + cbStored;
    uint8_t abCrc[4];
    if (!ReadExactly(m_pFile, pData, static_cast<size_t>(cbData)) || !ReadExactly(m_pFile, abCrc, sizeof abCrc) ||
        Crc32(Crc32(0, abChunk + 4, 4), pData, static_cast<size_t>(cbData)) != BigEndian32(abCrc)) {
      return false;
    }
    cbStored += static_cast<size_t>(cbData);
    nAt += 12 + cbData;
  }
  if (!bRunDone || cbRows / kMostDeflateExpansion > cbStored) return false;
  m_rows = AllocateBytes(static_cast<size_t>(cbRows));
  if (m_rows == nullptr) return false;
  m_cbRows = static_cast<size_t>(cbRows);
  libdeflate_decompressor* pDecompressor = libdeflate_alloc_decompressor();
  if (pDecompressor == nullptr) return false;
  size_t cbIn = 0;
  size_t cbOut = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(pDecompressor, stored.get(), cbStored,
                                                                 m_rows.get(), m_cbRows, &cbIn, &cbOut);
  libdeflate_free_decompressor(pDecompressor);
  // Exactly the rows, and nothing after them: otherwise libpng says what is wrong.
  if (result != LIBDEFLATE_SUCCESS || cbIn != cbStored || cbOut != m_cbRows) return false;
  m_nAdler = libdeflate_adler32(1, m_rows.get(), m_cbRows);
  m_nAt = 0;
  m_nRowsServed = 0;
  m_bInRun = false;
  m_bAfterRun = false;
  return SeekTo(m_pFile, 0);
#endif
}

void PNGSOURCE::NextChunk() {
  const bool bFirst = m_nRowsServed == 0;
  m_nSpan = m_nRowsServed;
  m_cbSpan = std::min(kMostStoredBlock, m_cbRows - m_nRowsServed);
  m_nRowsServed += m_cbSpan;
  const bool bLast = m_nRowsServed == m_cbRows;
  uint8_t* p = m_abHead;
  PutBigEndian32(static_cast<uint32_t>((bFirst ? 2 : 0) + 5 + m_cbSpan + (bLast ? 4 : 0)), p);
  std::memcpy(p + 4, "IDAT", 4);
  p += 8;
  if (bFirst) {
    *p++ = 0x78;  // deflate with a 32 KiB window, no dictionary, a valid check
    *p++ = 0x01;
  }
  *p++ = bLast ? 1 : 0;  // a stored block, the last one or not
  *p++ = static_cast<uint8_t>(m_cbSpan);
  *p++ = static_cast<uint8_t>(m_cbSpan >> 8);
  *p++ = static_cast<uint8_t>(~m_cbSpan);
  *p++ = static_cast<uint8_t>(~m_cbSpan >> 8);
  m_cbHead = static_cast<size_t>(p - m_abHead);
  m_cbTail = 0;
  if (bLast) {
    PutBigEndian32(m_nAdler, m_abTail);
    m_cbTail = 4;
  }
  uint32_t nCrc = Crc32(0, m_abHead + 4, m_cbHead - 4);
  nCrc = Crc32(nCrc, m_rows.get() + m_nSpan, m_cbSpan);
  nCrc = Crc32(nCrc, m_abTail, m_cbTail);
  PutBigEndian32(nCrc, m_abTail + m_cbTail);
  m_cbTail += 4;
  m_nPart = 0;
  m_nInPart = 0;
}

bool PNGSOURCE::Read(uint8_t* pBytes, size_t cb) {
  while (cb > 0) {
    if (m_rows == nullptr || m_bAfterRun) {
      errno = 0;
      if (std::fread(pBytes, 1, cb, m_pFile) == cb) return true;
      if (!std::ferror(m_pFile)) errno = 0;
      return false;
    }
    if (!m_bInRun) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(cb, m_nFirstIdat - m_nAt));
      if (n == 0) {
        m_bInRun = true;
        NextChunk();
        continue;
      }
      if (std::fread(pBytes, 1, n, m_pFile) != n) return false;
      m_nAt += n;
      pBytes += n;
      cb -= n;
      continue;
    }
    const uint8_t* pPart = m_nPart == 0 ? m_abHead : m_nPart == 1 ? m_rows.get() + m_nSpan : m_abTail;
    const size_t cbPart = m_nPart == 0 ? m_cbHead : m_nPart == 1 ? m_cbSpan : m_cbTail;
    const size_t n = std::min(cb, cbPart - m_nInPart);
    std::memcpy(pBytes, pPart + m_nInPart, n);
    pBytes += n;
    cb -= n;
    m_nInPart += n;
    if (m_nInPart < cbPart) continue;
    m_nInPart = 0;
    if (++m_nPart < 3) continue;
    if (m_nRowsServed < m_cbRows) {
      NextChunk();
      continue;
    }
    // The run is served: the rest is the file's, and the rows are no longer needed.
    m_bAfterRun = true;
    m_rows.reset();
    if (!SeekTo(m_pFile, m_nAfterIdat)) return false;
  }
  return true;
}
