/*
 * Plays the host program for the filter, with memory buffers in place of files. A Start function
 * fills a fresh MEMHOST with callbacks, then ImportWithHost or ExportWithHost sends FilterEntry
 * its commands while the callbacks move bytes, flag calls they refuse in bBadCall and log to
 * pCalls when it is set. Position, output size and row count build up during a run, so a new run
 * needs a new Start call. ReplayHostCalls times a logged sequence without the filter.
 */
#include "bench/memory_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ct/ctformat.h"
#include "filter/filter_entry.h"

void HOSTIMAGE::Resize(int32_t nNewWidth, int32_t nNewHeight, int32_t nNewBits) {
  nWidth = nNewWidth;
  nHeight = nNewHeight;
  nBitsPerPixel = nNewBits;
  // Rounds the row up to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  cbStride = (static_cast<size_t>(nNewWidth) * nNewBits / 8 + 3) & ~static_cast<size_t>(3);
  bytes.resize(cbStride * static_cast<size_t>(nNewHeight));
}

namespace {

// Valid only while block sits at the very start of MEMHOST.
MEMHOST* HostOf(FLTCLIPDATA* pData) { return reinterpret_cast<MEMHOST*>(pData); }

void LogCall(MEMHOST* pHost, HOSTCALL::KIND nKind, int32_t nValue, int32_t nWidth = 0) {
  if (pHost->pCalls != nullptr) pHost->pCalls->push_back(HOSTCALL{nKind, nValue, nWidth});
}

int WriteMemory(FLTCLIPDATA* pData, const void* pBytes, int cbBytes, int) {
  MEMHOST* pHost = HostOf(pData);
  LogCall(pHost, HOSTCALL::WRITE, cbBytes);
  // cbOutput stays at or below the capacity, so the subtraction cannot wrap; with 96 of 100 bytes
  // used, a write of 5 is refused.
  if (cbBytes < 0 || static_cast<size_t>(cbBytes) > pHost->cbOutputCapacity - pHost->cbOutput) {
    pHost->bBadCall = true;
    return 0;
  }
  std::memcpy(pHost->pOutput + pHost->cbOutput, pBytes, static_cast<size_t>(cbBytes));
  pHost->cbOutput += static_cast<size_t>(cbBytes);
  return 1;
}

int GetImageRow(void* pBuffer, int, int nRow, int nWidth, int nRows, FLTCLIPDATA* pData) {
  MEMHOST* pHost = HostOf(pData);
  LogCall(pHost, HOSTCALL::GET, nRow, nWidth);
  const HOSTIMAGE& image = *pHost->pImage;
  if (nRow < 0 || nRow >= image.nHeight || nWidth != image.nWidth || nRows != 1) {
    pHost->bBadCall = true;
    return 0;
  }
  // Copies the padding as well, so pBuffer must hold a whole stride, not just the pixels.
  std::memcpy(pBuffer, image.Row(nRow), image.cbStride);
  return 1;
}

int PutImageRows(const void* pPixels, int nRow, int, int nRows, int nWidth, int, int,
                 void* pUserData) {
  MEMHOST* pHost = static_cast<MEMHOST*>(pUserData);
  // Returns before the log and the row count, so a replay has no such call.
  if (nRows == 0) return 1;  // the announcement
  LogCall(pHost, HOSTCALL::PUT, nRow, nWidth);
  HOSTIMAGE& image = *pHost->pImage;
  if (nRows != 1 || nRow < 0 || nRow >= image.nHeight || nWidth != image.nWidth) {
    pHost->bBadCall = true;
    return 0;
  }
  std::memcpy(image.Row(nRow), pPixels, image.RowBytes());
  ++pHost->nRowsDelivered;
  return 1;
}

}  // namespace

int SeekMemory(FLTCLIPDATA* pData, int32_t nOffset, int) {
  MEMHOST* pHost = HostOf(pData);
  LogCall(pHost, HOSTCALL::SEEK, nOffset);
  if (nOffset < 0) {
    pHost->bBadCall = true;
    return 0;
  }
  pHost->nPosition = static_cast<size_t>(nOffset);
  return 1;
}

int ReadMemory(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  MEMHOST* pHost = HostOf(pData);
  LogCall(pHost, HOSTCALL::READ, cbBuffer);
  // Reading at or past the end gives 0 bytes and is no bad call. With 5 bytes left, a read of 10
  // gives 5.
  if (cbBuffer <= 0 || pHost->nPosition >= pHost->cbFile) return 0;
  size_t cbLeft = pHost->cbFile - pHost->nPosition;
  size_t cbRead = static_cast<size_t>(cbBuffer) < cbLeft ? static_cast<size_t>(cbBuffer) : cbLeft;
  std::memcpy(pBuffer, pHost->pFile + pHost->nPosition, cbRead);
  pHost->nPosition += cbRead;
  return static_cast<int>(cbRead);
}

// The host's image must already have the recorded shape and be free to overwrite, since PUT calls
// fill it with scratch bytes. Its pCalls must not point at calls: logging would grow the vector
// while the loop walks it.
double ReplayHostCalls(MEMHOST* pHost, const std::vector<HOSTCALL>& calls) {
  size_t cbScratch = pHost->pImage->cbStride;
  for (const HOSTCALL& call : calls) {
    if (call.nKind == HOSTCALL::READ || call.nKind == HOSTCALL::WRITE) {
      cbScratch = std::max(cbScratch, static_cast<size_t>(call.nValue));
    }
  }
  std::vector<uint8_t> input(cbScratch), output(cbScratch, 0x5a);
  // Called through volatile pointers, so the calls stay calls as in a filter.
  FLTSEEKPROC volatile pfnSeek = SeekMemory;
  FLTREADPROC volatile pfnRead = ReadMemory;
  FLTPUTROWSPROC volatile pfnPutRows = PutImageRows;
  FLTGETROWPROC volatile pfnGetRow = GetImageRow;
  FLTWRITEPROC volatile pfnWrite = WriteMemory;
  FLTCLIPDATA* pData = &pHost->block;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  for (const HOSTCALL& call : calls) {
    switch (call.nKind) {
      case HOSTCALL::SEEK:
        pfnSeek(pData, call.nValue, 0);
        break;
      case HOSTCALL::READ:
        pfnRead(pData, input.data(), call.nValue);
        break;
      case HOSTCALL::PUT:
        pfnPutRows(output.data(), call.nValue, 0, 1, call.nWidth, 0, 0, pHost);
        break;
      case HOSTCALL::GET:
        pfnGetRow(input.data(), 0, call.nValue, call.nWidth, 1, pData);
        break;
      case HOSTCALL::WRITE:
        pfnWrite(pData, output.data(), call.nValue, 0);
        break;
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartImportHost(MEMHOST* pHost, const uint8_t* pFile, size_t cbFile, HOSTIMAGE* pImage) {
  *pHost = MEMHOST{};
  pHost->pFile = pFile;
  pHost->cbFile = cbFile;
  pHost->pImage = pImage;
  // The block points back at its own MEMHOST, so a started host must not be copied or moved
  // elsewhere.
  pHost->block.pUserData = pHost;
  pHost->block.pfnSeek = SeekMemory;
  pHost->block.pfnRead = ReadMemory;
  pHost->block.pfnPutRows = PutImageRows;
}

void StartExportHost(MEMHOST* pHost, HOSTIMAGE* pImage, uint8_t* pOutput, size_t cbCapacity) {
  *pHost = MEMHOST{};
  pHost->pImage = pImage;
  pHost->pOutput = pOutput;
  pHost->cbOutputCapacity = cbCapacity;
  FLTCLIPDATA& block = pHost->block;
  block.nWidth = pImage->nWidth;
  block.nHeight = pImage->nHeight;
  block.nBitsPerPixel = pImage->nBitsPerPixel;
  block.nXResolution = CT_DEFAULT_RESOLUTION;
  block.nYResolution = CT_DEFAULT_RESOLUTION;
  block.pszName = FLT_WIDE("bench");
  block.pUserData = pHost;
  block.pfnWrite = WriteMemory;
  block.pfnGetRow = GetImageRow;
  if (pImage->nBitsPerPixel == 8) {
    // The filter releases the palette at close, through the C heap.
    block.pPalette = static_cast<uint8_t*>(std::malloc(3 * 256));
    // Three equal bytes per entry make a grey ramp: bytes 3 to 5 are 1, the last three 255. A
    // caller that sends no close must free it.
    for (int i = 0; i < 3 * 256; ++i) block.pPalette[i] = static_cast<uint8_t>(i / 3);
    block.nPaletteEntries = 256;
  }
}

int ImportWithHost(MEMHOST* pHost, int32_t nDepth, int32_t nDstWidth, int32_t nDstHeight) {
  FLTCLIPDATA* pData = &pHost->block;
  int nOk = FilterEntry(FLTCMD_OPEN, pData);
  if (nOk) {
    // Depth and region are set between the two commands because the unscaled image size is known
    // only after open.
    pData->nBitsPerPixel = nDepth;
    if (nDstWidth > 0) {
      pData->dwFlags |= FLTF_SCALED_PLACE;
      // Right and bottom are inclusive: a width of 4000 gives 3999.
      pData->rcRegion = RECT{0, 0, nDstWidth - 1, nDstHeight - 1};
      pHost->pImage->Resize(nDstWidth, nDstHeight, nDepth);
    } else {
      pHost->pImage->Resize(pData->nWidth, pData->nHeight, nDepth);
    }
    nOk = FilterEntry(FLTCMD_IMPORT, pData);
  }
  FilterEntry(FLTCMD_CLOSE, pData);
  // The row count catches an import that reports success but leaves rows out, which pixels kept
  // from an earlier run could hide.
  return nOk && !pHost->bBadCall && pHost->nRowsDelivered == pHost->pImage->nHeight;
}

int ExportWithHost(MEMHOST* pHost) {
  int nOk = FilterEntry(FLTCMD_EXPORT, &pHost->block);
  FilterEntry(FLTCMD_CLOSE, &pHost->block);
  // The output size is not judged here; the caller compares cbOutput.
  return nOk && !pHost->bBadCall;
}
