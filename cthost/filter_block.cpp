// The five callbacks of the filter block.
#include "cthost/filter_block.h"

#include <cstring>
#include <new>

#include "ct/ctformat.h"
#include "cthost/pixels.h"

namespace {

// Runs one filter command and serves the callbacks it makes, which find their BLOCKJOB through the
// block's user pointer. SeekInput and ReadInput share nPosition; PutRows carries import rows to
// the sink, while GetRow and WriteOutput carry export rows in and file bytes out. A callback that
// refuses leaves its reason in refusal, and Run turns that into the code the caller sees.
// ExpectRows must be called before each import, because it resets the row count that Run checks.
BLOCKJOB* JobOf(FLTCLIPDATA* pData) { return static_cast<BLOCKJOB*>(pData->pUserData); }

int ReadInput(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  BLOCKJOB* pJob = JobOf(pData);
  // An empty request moves nothing and does not count as a short read.
  if (cbBuffer <= 0 || pBuffer == nullptr) return 0;
  uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
  // A file stored by columns, a sample at a time, through its window.
  if (cbBuffer == 1 && pJob->window.Active() && pJob->window.ReadSample(pJob->pSource, pJob->nPosition, pOut)) {
    ++pJob->nPosition;
    return 1;
  }
  // Written as a subtraction so that a position past the end gives a negative remainder and falls
  // through. With 5000 bytes held and a position of 4990, a read of 10 is served here and one of
  // 11 goes on.
  if (pJob->pHeld != nullptr && pJob->nPosition >= 0 && cbBuffer <= pJob->cbHeld - pJob->nPosition) {
    std::memcpy(pOut, pJob->pHeld + pJob->nPosition, static_cast<size_t>(cbBuffer));
    pJob->nPosition += cbBuffer;
    return cbBuffer;
  }
  int64_t cbRead = 0;
  // The header once more (the filter's open reads it): from the copy, so a
  // stream is not sought back for it.
  if (pJob->pHeader != nullptr && pJob->nPosition >= 0 &&
      pJob->nPosition + cbBuffer <= CT_HEADER_SIZE) {
    std::memcpy(pOut, pJob->pHeader + pJob->nPosition, static_cast<size_t>(cbBuffer));
    pJob->nPosition += cbBuffer;
    return cbBuffer;
  }
  // A negative offset (a failed seek) makes the read short.
  if (pJob->pSource != nullptr && pJob->nPosition >= 0) {
    cbRead = pJob->pSource->ReadAt(pJob->nPosition, pBuffer, cbBuffer);
    if (cbRead < 0) {
      // Kept apart from a short read so that Run can report a failed read. Such a read gets no
      // fill, even where truncation is allowed.
      pJob->bReadFailed = true;
      cbRead = 0;
    } else if (cbRead < cbBuffer && pJob->nPosition + cbRead < pJob->cbCompleteTo) {
      // A file cut short, let through: what is missing reads as no ink.
      const int64_t cbMissing = pJob->cbCompleteTo - (pJob->nPosition + cbRead);
      // Fills up to cbCompleteTo or the end of the buffer, whichever is nearer. For 1000 bytes at
      // 9000, with 400 read and cbCompleteTo at 9700, 300 are filled; the last 300 become zero and
      // the read is short.
      const int64_t cbFill = cbMissing < cbBuffer - cbRead ? cbMissing : cbBuffer - cbRead;
      std::memset(pOut + cbRead, 255, static_cast<size_t>(cbFill));
      cbRead += cbFill;
    }
  }
  // Bytes that could not be read are zero, never what the buffer held.
  std::memset(pOut + cbRead, 0, static_cast<size_t>(cbBuffer - cbRead));
  // Filled bytes were added to cbRead above, so a truncation that was allowed does not set this
  // flag.
  if (cbRead < cbBuffer) pJob->bShortRead = true;
  if (pJob->nPosition >= 0) pJob->nPosition += cbRead;
  return static_cast<int>(cbRead);
}

int SeekInput(FLTCLIPDATA* pData, int32_t nOffset, int nOrigin) {
  BLOCKJOB* pJob = JobOf(pData);
  // Only offsets from the start are supported; another origin fails and leaves the position as it
  // was.
  if (nOrigin != 0) return 0;
  // A negative offset is stored as well, so that reads after the failed seek come up short instead
  // of using the old position.
  pJob->nPosition = nOffset;
  return nOffset >= 0 ? 1 : 0;
}

bool InOrder(BLOCKJOB* pJob, int32_t nFromTop) {
  const int32_t nTopFirst = pJob->nRowsSeen;
  const int32_t nBottomFirst = pJob->nDeliveredRows - 1 - pJob->nRowsSeen;
  // The first row settles an open order. Of 5 rows, row 0 means top first and row 4 bottom first;
  // row 2 settles nothing and is refused below.
  if (pJob->order == ROWORDER::EITHER && nTopFirst != nBottomFirst) {
    if (nFromTop == nTopFirst) pJob->order = ROWORDER::TOP_FIRST;
    if (nFromTop == nBottomFirst) pJob->order = ROWORDER::BOTTOM_FIRST;
  }
  switch (pJob->order) {
    case ROWORDER::TOP_FIRST: return nFromTop == nTopFirst;
    case ROWORDER::BOTTOM_FIRST: return nFromTop == nBottomFirst;
    // Reached while the order is still open: a single row is first and last at once, so it is
    // accepted without choosing.
    default: return nTopFirst == nBottomFirst && nFromTop == nTopFirst;
  }
}

int PutRows(const void* pPixels, int nRow, int, int nRows, int nWidth, int, int, void* pUserData) {
  BLOCKJOB* pJob = static_cast<BLOCKJOB*>(pUserData);
  if (nRows == 0) return 1;  // the announcement before the first row
  // The filter's row 0 is the bottom one: of 100 rows, its row 99 becomes row 0 here.
  const int32_t nFromTop = pJob->nDeliveredRows - 1 - nRow;
  if (pPixels == nullptr || nRows != 1 || nWidth != pJob->nDeliveredWidth || nRow < 0 ||
      nRow >= pJob->nDeliveredRows || !InOrder(pJob, nFromTop)) {
    pJob->refusal = REFUSAL::BADROWS;
    return 0;
  }
  // Counted before padding rows are dropped, since both the order check and Run's final check
  // cover all delivered rows.
  ++pJob->nRowsSeen;
  if (nFromTop >= pJob->nKeptRows) return 1;
  uint8_t* pTarget = pJob->pSink->RowTarget(nFromTop);
  // A sink that keeps rows is written to directly; otherwise the row goes through the buffer that
  // ExpectRows sized.
  uint8_t* pOut = pTarget != nullptr ? pTarget : pJob->converted.get();
  if (pJob->hColour != nullptr) {
    cmsDoTransform(pJob->hColour, pPixels, pOut, static_cast<cmsUInt32Number>(pJob->nKeptWidth));
  } else {
    ConvertImportRow(static_cast<const uint8_t*>(pPixels), pJob->nFilterDepth, pJob->pGreyPalette, pOut,
                     pJob->nCallerDepth, pJob->nKeptWidth);
  }
  if (pTarget == nullptr && !pJob->pSink->TakeRow(nFromTop, pOut)) {
    // A reason set while the row was being taken is more exact, so it is not overwritten.
    if (pJob->refusal == REFUSAL::NONE) pJob->refusal = REFUSAL::STOPPED;
    return 0;
  }
  if (pJob->pProgress != nullptr && !pJob->pProgress->Advance(1)) {
    pJob->refusal = REFUSAL::ABORTED;
    pJob->block.nError = FLTERR_ABORTED;
    return 0;
  }
  return 1;
}

// The filter does not look at what this returns: a refusal is kept and the
// write of the line that follows fails.
int GetRow(void* pBuffer, int, int nRow, int nWidth, int nRows, FLTCLIPDATA* pData) {
  BLOCKJOB* pJob = JobOf(pData);
  if (pJob->refusal != REFUSAL::NONE) return 0;
  const int32_t nFromTop = pData->nHeight - 1 - nRow;
  // Export rows must be asked for singly, at full width and from the top down, because the
  // caller's function is promised that order.
  if (pBuffer == nullptr || pJob->pfnGetRow == nullptr || nRows != 1 || nWidth != pData->nWidth ||
      nFromTop != pJob->nRowsAsked) {
    pJob->refusal = REFUSAL::BADROWS;
    return 0;
  }
  uint8_t* pPixels = static_cast<uint8_t*>(pBuffer);
  // Without a colour transform the caller writes straight into the filter's buffer.
  uint8_t* pCallerRow = pJob->hColour != nullptr ? pJob->callerRow.get() : pPixels;
  if (pJob->pfnGetRow(pJob->pRowUser, nFromTop, pCallerRow, nWidth) == 0) {
    pJob->refusal = REFUSAL::STOPPED;
    return 0;
  }
  if (pJob->hColour != nullptr) {
    if (pJob->pCallerPalette != nullptr) {
      // Replaces indices with grey levels in place. One byte of the three is enough, as RunExport
      // has refused palettes that are not grey: index 7 reads byte 21.
      for (int x = 0; x < nWidth; ++x) pCallerRow[x] = pJob->pCallerPalette[3 * pCallerRow[x]];
    }
    cmsDoTransform(pJob->hColour, pCallerRow, pPixels, static_cast<cmsUInt32Number>(nWidth));
  } else if (pData->nBitsPerPixel == 24) {
    SwapRedBlue(pPixels, nWidth);
  }
  // Counted once the row is complete, so Run can tell when the filter finished without asking for
  // them all.
  ++pJob->nRowsAsked;
  if (pJob->pProgress != nullptr && !pJob->pProgress->Advance(1)) {
    pJob->refusal = REFUSAL::ABORTED;
    pData->nError = FLTERR_ABORTED;
    return 0;
  }
  return 1;
}

int WriteOutput(FLTCLIPDATA* pData, const void* pBytes, int cbBytes, int) {
  BLOCKJOB* pJob = JobOf(pData);
  // This is where a refusal from GetRow takes effect: failing the write stops the filter and keeps
  // the first reason.
  if (pJob->refusal != REFUSAL::NONE) return 0;
  if (cbBytes < 0 || (cbBytes > 0 && pBytes == nullptr) || pJob->pfnWrite == nullptr) {
    pJob->refusal = REFUSAL::WRITE;
    return 0;
  }
  // An empty write succeeds without a call to the host's writer.
  if (cbBytes > 0 && pJob->pfnWrite(pJob->pWriteUser, pBytes, cbBytes) == 0) {
    pJob->refusal = REFUSAL::WRITE;
    return 0;
  }
  return 1;
}

int CodeOfRefusal(REFUSAL refusal) {
  switch (refusal) {
    case REFUSAL::BADROWS: return CTHOST_ERR_BADROWS;
    case REFUSAL::STOPPED: return CTHOST_ERR_STOPPED;
    case REFUSAL::ABORTED: return CTHOST_ERR_ABORTED;
    case REFUSAL::NOMEMORY: return CTHOST_ERR_NOMEM_HOST;
    case REFUSAL::WRITE: return CTHOST_ERR_WRITE;
    default: return CTHOST_OK;
  }
}

}  // namespace

BLOCKJOB::BLOCKJOB() {
  // The block points back at its job, so a job must stay at one address while in use; this is why
  // copying is deleted.
  block.pUserData = this;
  block.pfnWrite = WriteOutput;
  block.pfnGetRow = GetRow;
  block.pfnSeek = SeekInput;
  block.pfnRead = ReadInput;
  block.pfnPutRows = PutRows;
}

BLOCKJOB::~BLOCKJOB() { block.SetCompressionType(nullptr); }

bool BLOCKJOB::ExpectRows(int32_t nWidth, int32_t nRows, int32_t nKeepWidth, int32_t nKeepRows,
                          ROWORDER rowOrder) {
  nDeliveredWidth = nWidth;
  nDeliveredRows = nRows;
  nKeptWidth = nKeepWidth;
  nKeptRows = nKeepRows;
  order = rowOrder;
  nRowsSeen = 0;
  // Sized for the kept pixels at the caller's depth, so nCallerDepth must be set before this call:
  // 1000 pixels at depth 24 take 3000 bytes.
  const size_t cbRow = static_cast<size_t>(nKeepWidth) * static_cast<size_t>(nCallerDepth / 8);
  // The buffer only grows, so later imports of the same or a smaller width reuse it.
  if (cbConverted < cbRow) {
    converted.reset(new (std::nothrow) uint8_t[cbRow]);
    cbConverted = converted != nullptr ? cbRow : 0;
  }
  return converted != nullptr;
}

int BLOCKJOB::Run(int nCommand) {
  // The filter never clears nError and fails an import that starts with a
  // code in it, so the block carries 0 into every call.
  block.nError = 0;
  refusal = REFUSAL::NONE;
  bShortRead = false;
  bReadFailed = false;
  nRowsAsked = 0;
  const int nResult = pfnFilterEntry(nCommand, &block);
  // A refusal outranks the filter's own result, which may say success or give a less exact code.
  if (refusal != REFUSAL::NONE) return CodeOfRefusal(refusal);
  if (nResult != 0) {
    // The filter can report success after reading too little or handling too few rows, so its word
    // is checked against the job's own counts.
    if (nCommand == FLTCMD_IMPORT && bShortRead) return CTHOST_ERR_TRUNCATED;
    if (nCommand == FLTCMD_IMPORT && nRowsSeen != nDeliveredRows) return CTHOST_ERR_BADROWS;
    if (nCommand == FLTCMD_EXPORT && nRowsAsked != block.nHeight) return CTHOST_ERR_BADROWS;
    return CTHOST_OK;
  }
  // Tested before the short read because a failed read sets both flags.
  if (bReadFailed) return CTHOST_ERR_READ;
  if (bShortRead && nCommand == FLTCMD_IMPORT) return CTHOST_ERR_TRUNCATED;
  // Only a failed binding fails without a code.
  if (block.nError == 0) return CTHOST_ERR_BINDING;
  return block.nError;
}
