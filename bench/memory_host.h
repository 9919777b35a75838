// An in-memory host for the benchmarks: the input file is a byte array, the
// host image a block of rows, and every callback costs what a good host's
// does: a seek sets a position, a read or a row is one memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "block/fltclipdata.h"

// A host image: rows bottom-up, each padded to 4 bytes as the host keeps them.
struct HOSTIMAGE {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nBitsPerPixel = 0;
  size_t cbStride = 0;
  std::vector<uint8_t> bytes;

  void Resize(int32_t nNewWidth, int32_t nNewHeight, int32_t nNewBits);
  uint8_t* Row(int32_t nRow) { return bytes.data() + static_cast<size_t>(nRow) * cbStride; }
  const uint8_t* Row(int32_t nRow) const {
    return bytes.data() + static_cast<size_t>(nRow) * cbStride;
  }
  size_t RowBytes() const { return static_cast<size_t>(nWidth) * nBitsPerPixel / 8; }
};

// One callback the filter made, as a host could replay it: kind, and the
// offset of a seek, the byte count of a read or write, or the row of a put or
// get (with its width).
struct HOSTCALL {
  enum KIND : uint8_t { SEEK, READ, PUT, GET, WRITE } nKind;
  int32_t nValue;
  int32_t nWidth;
};

// The block comes first, so a callback's block pointer is the host.
struct MEMHOST {
  FLTCLIPDATA block{};
  const uint8_t* pFile = nullptr;  // import input
  size_t cbFile = 0;
  size_t nPosition = 0;
  HOSTIMAGE* pImage = nullptr;  // import destination or export source
  uint8_t* pOutput = nullptr;   // export output, cbOutputCapacity bytes
  size_t cbOutputCapacity = 0;
  size_t cbOutput = 0;
  int64_t nRowsDelivered = 0;
  bool bBadCall = false;                    // a callback got arguments no host would accept
  std::vector<HOSTCALL>* pCalls = nullptr;  // when set, every callback is logged
};

// A fresh block over the file, its callbacks set, for open and import.
void StartImportHost(MEMHOST* pHost, const uint8_t* pFile, size_t cbFile, HOSTIMAGE* pImage);
// A fresh block describing the image for export into pOutput.
void StartExportHost(MEMHOST* pHost, HOSTIMAGE* pImage, uint8_t* pOutput, size_t cbCapacity);

// The sequence a host runs for one file. Import opens, sets the depth and,
// for a scaled import, the destination size, imports and closes; 1 on
// success. nDstWidth 0 imports the whole image unscaled.
int ImportWithHost(MEMHOST* pHost, int32_t nDepth, int32_t nDstWidth, int32_t nDstHeight);
// Export then close; 1 on success, the file's bytes in pOutput[0, cbOutput).
int ExportWithHost(MEMHOST* pHost);

// The logged callbacks made again by the host alone, each read or get into
// one scratch buffer and each put or write from another, through the same
// callbacks: what an import or export costs the host without the filter's
// own work. Seconds taken.
double ReplayHostCalls(MEMHOST* pHost, const std::vector<HOSTCALL>& calls);

// The host's two input callbacks, for timing the samples a transposed
// import asks for without the filter.
int SeekMemory(FLTCLIPDATA* pData, int32_t nOffset, int nOrigin);
int ReadMemory(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer);
