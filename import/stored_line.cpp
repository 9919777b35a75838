#include "import/stored_line.h"

#include <algorithm>
#include <cstring>

uint8_t* TakeRawLine(FLTCLIPDATA* pData, const CTINFO* pInfo, LINEBUFFERS* pBuffers) {
  int32_t cbRaw = std::max(pInfo->cbLine, pInfo->nPadded);
  uint8_t* pRaw = pBuffers->Take(cbRaw);
  if (pRaw == nullptr) {
    pData->nError = FLTERR_NOMEMORY;
    return nullptr;
  }
  // Reads of 0 bytes never touch this, so it holds for every line.
  if (pInfo->cbLine < cbRaw) {
    std::memset(pRaw + pInfo->cbLine, 255, static_cast<size_t>(cbRaw - pInfo->cbLine));
  }
  return pRaw;
}

int ReadStoredLine(FLTCLIPDATA* pData, const CTINFO* pInfo, int32_t nLine, uint8_t* pRaw) {
  // Within 32 bits for every line of the file: the request checks saw to it.
  int64_t nOffset = CT_HEADER_SIZE + static_cast<int64_t>(nLine) * pInfo->cbLine;
  pData->pfnSeek(pData, static_cast<int32_t>(nOffset), 0);
  if (pData->pfnRead(pData, pRaw, pInfo->cbLine) != pInfo->cbLine) {
    pData->nError = FLTERR_READ;
    return 0;
  }
  return 1;
}
