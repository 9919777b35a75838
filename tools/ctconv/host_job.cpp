// The five callbacks, over a mapped input and an output stream.
#include "tools/ctconv/host_job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

HOSTJOB* JobOf(FLTCLIPDATA* pData) { return static_cast<HOSTJOB*>(pData->pUserData); }

void ReportProgress(HOSTJOB* pJob, int nProgress) {
  if (pJob->pnProgress != nullptr && nProgress >= 0 && nProgress <= 100) {
    // The filter's part of a job is its first nine tenths; writing the file is the rest.
    pJob->pnProgress->store(nProgress * 9 / 10, std::memory_order_relaxed);
  }
}

int ReadInput(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  HOSTJOB* pJob = JobOf(pData);
  if (cbBuffer <= 0) return 0;
  const int64_t cbFile = static_cast<int64_t>(pJob->pInput->Size());
  int64_t cbCopy = 0;
  if (pJob->nPosition >= 0 && pJob->nPosition < cbFile) {
    cbCopy = std::min<int64_t>(cbBuffer, cbFile - pJob->nPosition);
    std::memcpy(pBuffer, pJob->pInput->Data() + pJob->nPosition, static_cast<size_t>(cbCopy));
    pJob->nPosition += cbCopy;
  }
  // Bytes that could not be read are zero, never what the buffer held.
  std::memset(static_cast<uint8_t*>(pBuffer) + cbCopy, 0, static_cast<size_t>(cbBuffer - cbCopy));
  if (cbCopy < cbBuffer) pJob->bShortRead = true;
  return static_cast<int>(cbCopy);
}

int SeekInput(FLTCLIPDATA* pData, int32_t nOffset, int nOrigin) {
  HOSTJOB* pJob = JobOf(pData);
  if (nOrigin != 0) return 0;
  // A negative offset makes every following read short.
  pJob->nPosition = nOffset;
  return nOffset >= 0 ? 1 : 0;
}

int WriteOutput(FLTCLIPDATA* pData, const void* pBytes, int cbBytes, int nProgress) {
  HOSTJOB* pJob = JobOf(pData);
  // The filter does not judge a fetched row: a source that failed stops the
  // export at the write of its line.
  if (cbBytes < 0 || pJob->pOutput == nullptr || !pJob->sourceStatus.Ok()) return 0;
  errno = 0;
  if (cbBytes > 0 &&
      std::fwrite(pBytes, 1, static_cast<size_t>(cbBytes), pJob->pOutput) !=
          static_cast<size_t>(cbBytes)) {
    pJob->nWriteErrno = errno != 0 ? errno : EIO;
    return 0;
  }
  ReportProgress(pJob, nProgress);
  return 1;
}

// Rec. 601 luma, rounded.
uint8_t LumaOf(const uint8_t* pRgb) {
  return static_cast<uint8_t>((299 * pRgb[0] + 587 * pRgb[1] + 114 * pRgb[2] + 500) / 1000);
}

// Host rows count bottom-up and are fetched top row first, as the source
// hands them out.
int GetRow(void* pBuffer, int, int nRow, int nWidth, int nRows, FLTCLIPDATA* pData) {
  HOSTJOB* pJob = JobOf(pData);
  IMAGEREADER* pSource = pJob->pSource;
  if (pSource == nullptr) return 0;
  const IMAGEINFO& info = pSource->Info();
  if (nRow != info.nHeight - 1 - pJob->nSourceRowsRead || nWidth != info.nWidth || nRows != 1) return 0;
  pJob->sourceRow.resize(info.Stride());
  const uint8_t* pRow = pJob->sourceRow.data();
  pJob->sourceStatus = pSource->ReadRow(pJob->sourceRow.data());
  if (!pJob->sourceStatus.Ok()) return 0;
  ++pJob->nSourceRowsRead;
  uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
  switch (pData->nBitsPerPixel) {
    case 8:  // palette index; the export palette is the grey ramp
      if (info.kind == PIXELKIND::GREY) {
        std::memcpy(pOut, pRow, static_cast<size_t>(nWidth));
        return 1;
      }
      if (info.kind != PIXELKIND::RGB) return 0;
      for (int x = 0; x < nWidth; ++x) pOut[x] = LumaOf(&pRow[3 * x]);
      return 1;
    case 24:  // blue, green, red
      if (info.kind == PIXELKIND::CMYK) return 0;
      for (int x = 0; x < nWidth; ++x) {
        if (info.kind == PIXELKIND::GREY) {
          pOut[3 * x] = pOut[3 * x + 1] = pOut[3 * x + 2] = pRow[x];
        } else {
          pOut[3 * x] = pRow[3 * x + 2];
          pOut[3 * x + 1] = pRow[3 * x + 1];
          pOut[3 * x + 2] = pRow[3 * x];
        }
      }
      return 1;
    case 32:  // cyan, magenta, yellow, black ink
      if (info.kind == PIXELKIND::CMYK) {
        std::memcpy(pOut, pRow, static_cast<size_t>(nWidth) * 4);
        return 1;
      }
      if (info.kind != PIXELKIND::GREY) return 0;
      for (int x = 0; x < nWidth; ++x) {
        pOut[4 * x] = pOut[4 * x + 1] = pOut[4 * x + 2] = 0;
        pOut[4 * x + 3] = static_cast<uint8_t>(255 - pRow[x]);
      }
      return 1;
    default:
      return 0;
  }
}

int PutRows(const void* pPixels, int nRow, int, int nRows, int nWidth, int, int nProgress,
            void* pUserData) {
  HOSTJOB* pJob = static_cast<HOSTJOB*>(pUserData);
  if (nRows == 0) return 1;  // the announcement before the first row
  if (nRows != 1 || nWidth != pJob->nExpectedWidth || nRow < 0 || nRow >= pJob->nExpectedRows ||
      pJob->rowSeen[static_cast<size_t>(nRow)] != 0 || pPixels == nullptr) {
    pJob->bBadRow = true;
    return 0;
  }
  const size_t cbRow = static_cast<size_t>(nWidth) * pJob->nBytesPerPixel;
  std::memcpy(pJob->rows.data() + cbRow * static_cast<size_t>(nRow), pPixels, cbRow);
  pJob->rowSeen[static_cast<size_t>(nRow)] = 1;
  ++pJob->nRowsSeen;
  ReportProgress(pJob, nProgress);
  return 1;
}

}  // namespace

HOSTJOB::HOSTJOB() {
  block.pUserData = this;
  block.pfnWrite = WriteOutput;
  block.pfnGetRow = GetRow;
  block.pfnSeek = SeekInput;
  block.pfnRead = ReadInput;
  block.pfnPutRows = PutRows;
}

HOSTJOB::~HOSTJOB() { block.SetCompressionType(nullptr); }

bool HOSTJOB::ExpectRows(int32_t nWidth, int32_t nRows, int nBitsPerPixel) {
  nBytesPerPixel = nBitsPerPixel / 8;
  if (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) return false;
  size_t cbRows = 0;
  if (!SizeImage(nWidth, nRows, nBytesPerPixel, &cbRows)) return false;
  rows.assign(cbRows, 0);
  rowSeen.assign(static_cast<size_t>(nRows), 0);
  nExpectedWidth = nWidth;
  nExpectedRows = nRows;
  nRowsSeen = 0;
  bBadRow = false;
  return true;
}

const uint8_t* HOSTJOB::DeliveredRow(int32_t nRow) const {
  return rows.data() + static_cast<size_t>(nExpectedWidth) * nBytesPerPixel * nRow;
}
