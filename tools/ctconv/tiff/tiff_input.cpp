/*
 * Lets libtiff read from a FILE through callbacks, and walks TIFF directories directly without
 * libtiff. Each TIFFCURSOR has its own position and may carry a lock, so several handles can share
 * one stream. To open at a chosen directory, OpenTiffInput keeps a copy of the file header with
 * the first-directory offset changed, and the read and map callbacks lay that copy over the file's
 * bytes. The two Find functions parse the structure themselves, for classic TIFF and BigTIFF in
 * either byte order.
 */
#include "tools/ctconv/tiff/tiff_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#ifdef _WIN32
#define fseeko _fseeki64
#endif

namespace {

constexpr const char* kInputName = "input";

TIFFCURSOR* CursorOf(thandle_t hClient) { return static_cast<TIFFCURSOR*>(hClient); }

tmsize_t ReadInput(thandle_t hClient, void* pBuffer, tmsize_t cbWanted) {
  TIFFCURSOR* pCursor = CursorOf(hClient);
  if (cbWanted <= 0) return 0;
  std::unique_lock<std::mutex> lock;
  // Held until return, so that no other cursor moves the stream between the seek and the read.
  // Without a lock in the cursor, the stream must not be used by two threads at once.
  if (pCursor->pLock != nullptr) lock = std::unique_lock<std::mutex>(*pCursor->pLock);
  if (pCursor->nPosition > static_cast<uint64_t>(INT64_MAX) ||
      fseeko(pCursor->pStream, static_cast<int64_t>(pCursor->nPosition), SEEK_SET) != 0) {
    return -1;
  }
  const size_t cbRead = std::fread(pBuffer, 1, static_cast<size_t>(cbWanted), pCursor->pStream);
  if (cbRead == 0 && std::ferror(pCursor->pStream) != 0) return -1;
  // Replaces the part of the read that falls in the header with the changed copy. With an 8-byte
  // header, a read of 8 bytes from position 4 gets its first 4 from the copy. When cbHeader is 0
  // nothing is replaced.
  if (pCursor->nPosition < pCursor->cbHeader) {
    const size_t nAt = static_cast<size_t>(pCursor->nPosition);
    std::memcpy(pBuffer, pCursor->header + nAt, std::min(cbRead, pCursor->cbHeader - nAt));
  }
  pCursor->nPosition += cbRead;
  return static_cast<tmsize_t>(cbRead);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekInput(thandle_t hClient, toff_t nOffset, int nWhence) {
  TIFFCURSOR* pCursor = CursorOf(hClient);
  // libtiff passes negative offsets as their two's complement.
  uint64_t nBase = 0;
  if (nWhence == SEEK_CUR) {
    nBase = pCursor->nPosition;
  } else if (nWhence == SEEK_END) {
    nBase = pCursor->cbSize;
  } else if (nWhence != SEEK_SET) {
    return static_cast<toff_t>(-1);
  }
  // The sum wraps modulo 2^64, which makes negative offsets work: position 100 plus the two's
  // complement of -20 gives 80. A target before the start wraps to a huge value and is refused by
  // the next check.
  const uint64_t nTarget = nBase + nOffset;
  if (nTarget > static_cast<uint64_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  pCursor->nPosition = nTarget;
  return nTarget;
}

// The stream belongs to the caller, so closing the TIFF handle leaves it open.
int CloseInput(thandle_t) { return 0; }

toff_t SizeOfInput(thandle_t hClient) { return CursorOf(hClient)->cbSize; }

// Returning 0 tells libtiff there is no mapping, and it goes through ReadInput instead.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }

void UnmapNothing(thandle_t, void*, toff_t) {}

bool ReadAt(FILE* pStream, uint64_t cbSize, uint64_t nOffset, void* pBytes, size_t cbBytes) {
  // The order matters: the first test keeps cbSize - nOffset from wrapping. With 100 bytes, a read
  // of 20 at 90 fails since only 10 remain.
  if (nOffset > cbSize || cbBytes > cbSize - nOffset || nOffset > static_cast<uint64_t>(INT64_MAX)) return false;
  return fseeko(pStream, static_cast<int64_t>(nOffset), SEEK_SET) == 0 &&
         std::fread(pBytes, 1, cbBytes, pStream) == cbBytes;
}

// Puts the bytes together by the file's byte order, whatever the machine's: 12 34 in hexadecimal
// is 0x1234 big-endian and 0x3412 little-endian. cbBytes must be at most 8.
uint64_t Unsigned(const uint8_t* pBytes, size_t cbBytes, bool bBigEndian) {
  uint64_t n = 0;
  for (size_t i = 0; i < cbBytes; ++i) n |= uint64_t{pBytes[bBigEndian ? cbBytes - 1 - i : i]} << (8 * i);
  return n;
}

// libtiff's own limit on the directories of a file.
constexpr size_t kMaxDirectories = size_t{1} << 20;

// The file's header with its first directory's offset replaced by nDirectory.
bool PointHeaderAt(TIFFCURSOR* pCursor, uint64_t nDirectory) {
  std::unique_lock<std::mutex> lock;
  if (pCursor->pLock != nullptr) lock = std::unique_lock<std::mutex>(*pCursor->pLock);
  uint8_t* pHeader = pCursor->header;
  if (!ReadAt(pCursor->pStream, pCursor->cbSize, 0, pHeader, 8)) return false;
  const bool bBigEndian = pHeader[0] == 'M';
  // Version 43 marks BigTIFF, whose header is 16 bytes with an 8-byte offset at 8; a classic
  // header is 8 bytes with a 4-byte offset at 4.
  const bool bBig = Unsigned(pHeader + 2, 2, bBigEndian) == 43;
  if (bBig && !ReadAt(pCursor->pStream, pCursor->cbSize, 0, pHeader, 16)) return false;
  const size_t nAt = bBig ? 8 : 4, cbOffset = bBig ? 8 : 4;
  // A classic header has no room for a larger offset, and cutting it would point at another place.
  if (!bBig && nDirectory > UINT32_MAX) return false;
  for (size_t i = 0; i < cbOffset; ++i) {
    pHeader[nAt + (bBigEndian ? cbOffset - 1 - i : i)] = static_cast<uint8_t>(nDirectory >> (8 * i));
  }
  // Set last, since a nonzero cbHeader is what switches the overlay on.
  pCursor->cbHeader = bBig ? 16 : 8;
  return true;
}

// libtiff's "mapping": the whole file read into memory of its own. A real
// mapping of a file another program cuts short faults (SIGBUS) on the first
// page past the cut; a copy only holds what was there.
int MapInput(thandle_t hClient, void** ppBase, toff_t* pcbSize) {
  TIFFCURSOR* pCursor = CursorOf(hClient);
  // The second test matters where size_t is 32 bits and the file is larger than memory can
  // address.
  if (pCursor->cbSize == 0 || pCursor->cbSize > SIZE_MAX) return 0;
  const size_t cbSize = static_cast<size_t>(pCursor->cbSize);
  void* pBase = std::malloc(cbSize);
  // Any failure here returns 0, so libtiff falls back to ordinary reads rather than failing the
  // open.
  if (pBase == nullptr) return 0;
  std::unique_lock<std::mutex> lock;
  if (pCursor->pLock != nullptr) lock = std::unique_lock<std::mutex>(*pCursor->pLock);
  if (!ReadAt(pCursor->pStream, pCursor->cbSize, 0, pBase, cbSize)) {
    std::free(pBase);
    return 0;
  }
  // The copy must show the same changed header as ReadInput does, or a mapped handle would start
  // at the file's own first directory.
  std::memcpy(pBase, pCursor->header, std::min(cbSize, pCursor->cbHeader));
  *ppBase = pBase;
  *pcbSize = pCursor->cbSize;
  return 1;
}

void UnmapInput(thandle_t, void* pBase, toff_t) { std::free(pBase); }

}  // namespace

// An nDirectory of 0 keeps the file's own first directory. The handle holds pCursor and pMessages
// by address, so both must outlive it. Null is returned when options, header or open fail, the
// last with its message in *pMessages.
TIFF* OpenTiffInput(TIFFCURSOR* pCursor, uint64_t nDirectory, TIFFMESSAGES* pMessages, bool bMapped) {
  pMessages->pszName = kInputName;
  const TIFFOPTIONS options = MakeTiffOptions(pMessages, pCursor->cbMostAllocated);
  if (!options) return nullptr;
  // Clears what an earlier open with this cursor left, above all the changed header, which must
  // not apply when nDirectory is 0.
  pCursor->nPosition = 0;
  pCursor->cbHeader = 0;
  if (nDirectory != 0 && !PointHeaderAt(pCursor, nDirectory)) return nullptr;
  // "m": no mapping, so the pages of a large file are not all kept resident.
  return TIFFClientOpenExt(kInputName, bMapped ? "r" : "rm", pCursor, ReadInput, RefuseWrite, SeekInput, CloseInput,
                           SizeOfInput, bMapped ? MapInput : MapNothing, bMapped ? UnmapInput : UnmapNothing,
                           options.get());
}

// Follows the chain of directories and collects their offsets in file order. A damaged link ends
// the walk but keeps what was found before it, so false means that not even the first directory
// could be read.
bool FindTiffDirectories(FILE* pStream, uint64_t cbSize, std::vector<uint64_t>* pOffsets) {
  pOffsets->clear();
  uint8_t header[16];
  if (!ReadAt(pStream, cbSize, 0, header, 8)) return false;
  const bool bBigEndian = header[0] == 'M';
  const bool bBig = Unsigned(header + 2, 2, bBigEndian) == 43;
  if (bBig && !ReadAt(pStream, cbSize, 0, header, 16)) return false;
  const size_t cbCount = bBig ? 8 : 2, cbEntry = bBig ? 20 : 12, cbLink = bBig ? 8 : 4;
  uint64_t nOffset = bBig ? Unsigned(header + 8, 8, bBigEndian) : Unsigned(header + 4, 4, bBigEndian);
  std::set<uint64_t> seen;
  // A failed insert means the offset was visited already, so a chain that loops back ends here.
  while (nOffset != 0 && pOffsets->size() < kMaxDirectories && seen.insert(nOffset).second) {
    uint8_t bytes[8];
    if (!ReadAt(pStream, cbSize, nOffset, bytes, cbCount)) break;
    const uint64_t nEntries = Unsigned(bytes, cbCount, bBigEndian);
    // Bounds the entry table by the file size, so the product in the next line cannot overflow.
    if (nEntries > cbSize / cbEntry) break;
    // In a classic file a directory at 8 with 10 entries has its link at 8 + 2 + 10 * 12 = 130.
    const uint64_t nLinkAt = nOffset + cbCount + nEntries * cbEntry;  // within 2^64: both parts below cbSize
    if (!ReadAt(pStream, cbSize, nLinkAt, bytes, cbLink)) break;
    pOffsets->push_back(nOffset);
    nOffset = Unsigned(bytes, cbLink, bBigEndian);
  }
  return !pOffsets->empty();
}

namespace {

// Bytes a value of the TIFF field type takes; 0 for a type TIFF does not define.
uint32_t TypeBytes(uint64_t nType) {
  switch (nType) {
    case 1: case 2: case 6: case 7: return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL, SRATIONAL, DOUBLE, LONG8...
    default: return 0;
  }
}

}  // namespace

// Looks for the first entry whose values could not fit even in the whole file, and describes it in
// *pEntry. False means either that there is none or that the directory could not be read; *pEntry
// is then untouched.
bool FindOversizedTiffEntry(FILE* pStream, uint64_t cbSize, uint64_t nDirectory, TIFFENTRY* pEntry) {
  uint8_t header[16];
  if (!ReadAt(pStream, cbSize, 0, header, 8)) return false;
  const bool bBigEndian = header[0] == 'M';
  const bool bBig = Unsigned(header + 2, 2, bBigEndian) == 43;
  if (nDirectory == 0) {
    if (bBig && !ReadAt(pStream, cbSize, 0, header, 16)) return false;
    nDirectory = bBig ? Unsigned(header + 8, 8, bBigEndian) : Unsigned(header + 4, 4, bBigEndian);
  }
  const size_t cbCount = bBig ? 8 : 2, cbEntry = bBig ? 20 : 12, cbLink = bBig ? 8 : 4;
  uint8_t bytes[8];
  if (!ReadAt(pStream, cbSize, nDirectory, bytes, cbCount)) return false;
  const uint64_t nEntries = Unsigned(bytes, cbCount, bBigEndian);
  // Must come before the allocation below, which it limits to the size of the file.
  if (nEntries > cbSize / cbEntry) return false;
  std::vector<uint8_t> entries(static_cast<size_t>(nEntries * cbEntry));
  if (!ReadAt(pStream, cbSize, nDirectory + cbCount, entries.data(), entries.size())) return false;
  for (uint64_t i = 0; i < nEntries; ++i) {
    const uint8_t* pAt = &entries[static_cast<size_t>(i * cbEntry)];
    const uint32_t cbValue = TypeBytes(Unsigned(pAt + 2, 2, bBigEndian));
    // An entry is tag, type, count and value field, the last two both cbLink bytes wide. In a
    // classic file of 1000 bytes, 300 LONGs exceed the one that fits in the field and the 1000 / 4
    // = 250 that fit in the file, so the entry is reported. Dividing instead of multiplying avoids
    // overflow with huge counts.
    const uint64_t nCount = Unsigned(pAt + 4, cbLink, bBigEndian);
    // Values of up to the entry's own field lie in it; more lie elsewhere in the file.
    if (cbValue == 0 || nCount <= cbLink / cbValue || nCount <= cbSize / cbValue) continue;
    pEntry->nTag = static_cast<uint16_t>(Unsigned(pAt, 2, bBigEndian));
    pEntry->nCount = nCount;
    pEntry->cbValue = cbValue;
    return true;
  }
  return false;
}
