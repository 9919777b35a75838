#include "cthost/import_run.h"

#include <cstring>

#include "cthost/pixels.h"

bool BUFFERROWSINK::TakeRow(int32_t nRow, const uint8_t* pPixels) {
  std::memcpy(RowTarget(nRow), pPixels, m_cbRow);
  return true;
}

namespace {

// A file stored by columns read in place: for a scaled import, which reads a
// few positions of every stored line, through a window of the lines (a few
// MiB); for the rest, read whole once (the fastest way to every sample).
int PrepareSampleReads(OPENFILE* pFile, bool bScaled) {
  pFile->bSampleReadsPending = false;
  BLOCKJOB& job = pFile->job;
  CTINFO geometry{};
  CTHEADERFAULT fault;
  if (bScaled && JudgeCtHeader(pFile->header, &geometry, &fault) == 0 && job.window.Start(geometry)) {
    return CTHOST_OK;
  }
  if (!pFile->source->ServeSampleReads(pFile->header, CT_HEADER_SIZE)) return CTHOST_ERR_OPEN;
  job.pHeld = pFile->source->HeldBytes(&job.cbHeld);
  return CTHOST_OK;
}

}  // namespace

int RunFilterImport(OPENFILE* pFile, const IMPORTPLAN& plan, const RECT* prc, ROWSINK* pSink,
                    ROWORDER order, PROGRESSMETER* pProgress) {
  if (pFile->bSampleReadsPending) {
    const int nCode = PrepareSampleReads(pFile, prc == nullptr);
    if (nCode != CTHOST_OK) return nCode;
  }
  BLOCKJOB& job = pFile->job;
  FLTCLIPDATA& block = job.block;
  int32_t nKeptWidth = plan.nWidth;
  int32_t nKeptRows = plan.nHeight;
  if (prc == nullptr) {
    block.rcRegion = RECT{0, 0, plan.nWidth - 1, plan.nHeight - 1};
    block.dwFlags |= FLTF_SCALED_PLACE;
  } else {
    RECT rc = *prc;
    nKeptWidth = rc.right - rc.left + 1;
    nKeptRows = rc.bottom - rc.top + 1;
    // The filter takes an all-zero rectangle for the whole image, so the
    // top-left pixel alone is asked for with its right or lower neighbour,
    // which is then dropped.
    const bool bAllZero = rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
    if (bAllZero && block.nWidth > 1) {
      rc.right = 1;
    } else if (bAllZero && block.nHeight > 1) {
      rc.bottom = 1;
    }
    block.rcRegion = rc;
    block.dwFlags &= ~FLTF_SCALED_PLACE;
  }
  const RECT& rcAsked = block.rcRegion;
  job.nFilterDepth = plan.nFilterDepth;
  job.hColour = plan.hColour;
  job.nCallerDepth = plan.nDepth;
  const bool bPalette = block.nPaletteEntries == FLT_PALETTE_ENTRIES && block.pPalette != nullptr;
  job.pGreyPalette = bPalette && !IsIdentityPalette(block.pPalette) ? block.pPalette : nullptr;
  job.pSink = pSink;
  job.pProgress = pProgress;
  if (!job.ExpectRows(rcAsked.right - rcAsked.left + 1, rcAsked.bottom - rcAsked.top + 1,
                      nKeptWidth, nKeptRows, order)) {
    return CTHOST_ERR_NOMEM_HOST;
  }
  block.nBitsPerPixel = plan.nFilterDepth;
  const int nCode = job.Run(FLTCMD_IMPORT);
  job.pSink = nullptr;
  job.pProgress = nullptr;
  return nCode;
}
