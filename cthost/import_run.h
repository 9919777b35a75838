// One FLTCMD_IMPORT on the open file, and the places its rows go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cthost/import_plan.h"

// Rows to the caller's row function, numbered from nRowOffset.
class CALLERROWSINK final : public ROWSINK {
 public:
  CALLERROWSINK(CTHOST_ROWPROC pfnRow, void* pUser, int32_t nWidth)
      : m_pfnRow(pfnRow), m_pUser(pUser), m_nWidth(nWidth) {}
  bool TakeRow(int32_t nRow, const uint8_t* pPixels) override {
    return m_pfnRow(m_pUser, nRowOffset + nRow, pPixels, m_nWidth) != 0;
  }
  int32_t nRowOffset = 0;

 private:
  CTHOST_ROWPROC m_pfnRow;
  void* m_pUser;
  int32_t m_nWidth;
};

// Rows into a buffer: row r at pBase + r * cbStride.
class BUFFERROWSINK final : public ROWSINK {
 public:
  BUFFERROWSINK(uint8_t* pBase, ptrdiff_t cbStride, size_t cbRow)
      : m_pBase(pBase), m_cbStride(cbStride), m_cbRow(cbRow) {}
  bool TakeRow(int32_t nRow, const uint8_t* pPixels) override;
  uint8_t* RowTarget(int32_t nRow) override { return m_pBase + static_cast<ptrdiff_t>(nRow) * m_cbStride; }

 private:
  uint8_t* m_pBase;
  ptrdiff_t m_cbStride;
  size_t m_cbRow;
};

// Every row of a checked plan to the row function, in the plan's order, a
// scaled plan by the filter's scaling: CTHOST_OK or the failure, recorded on
// the handle.
int ImportPlanned(CTHOST* pHost, const IMPORTPLAN& plan, CTHOST_ROWPROC pfnRow, void* pUser);
// The same into a buffer: row r at pBuffer + r * cbStride.
int ImportPlannedToBuffer(CTHOST* pHost, const IMPORTPLAN& plan, uint8_t* pBuffer, ptrdiff_t cbStride);

// Runs FLTCMD_IMPORT for the region rc of the image (inclusive, y from the
// top), or the whole image scaled to the plan's size when prc is null; its
// rows, numbered from rc's top, go to pSink in the order given.
int RunFilterImport(OPENFILE* pFile, const IMPORTPLAN& plan, const RECT* prc, ROWSINK* pSink,
                    ROWORDER order, PROGRESSMETER* pProgress);
