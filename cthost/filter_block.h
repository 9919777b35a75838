// One filter block and what its five callbacks work on: the input for the
// open and import, the rows of an import, the caller's rows and writer for an
// export. Rows on the filter's side count bottom-up; here they are turned
// into rows from the top.
#pragma once

#include <cstdint>
#include <memory>

#include "cthost/colour.h"
#include "cthost/column_window.h"
#include "cthost/cthost.h"
#include "cthost/filter_library.h"
#include "cthost/progress.h"
#include "cthost/source.h"

// Takes one converted row of an import, numbered from the top of the rows
// one FLTCMD_IMPORT delivers; false stops the import.
class ROWSINK {
 public:
  virtual ~ROWSINK() = default;
  virtual bool TakeRow(int32_t nRow, const uint8_t* pPixels) = 0;
  // Where row nRow is kept, when the sink keeps rows: the row is then
  // converted straight into it and TakeRow is not called.
  virtual uint8_t* RowTarget(int32_t) { return nullptr; }
};

// The order a FLTCMD_IMPORT must deliver its rows in; EITHER takes the
// first row's.
enum class ROWORDER { TOP_FIRST, BOTTOM_FIRST, EITHER };

// Why a callback refused, so the code the caller sees says it.
enum class REFUSAL { NONE, BADROWS, STOPPED, ABORTED, NOMEMORY, WRITE };

struct BLOCKJOB {
  FLTCLIPDATA block{};
  PFNFILTERENTRY pfnFilterEntry = nullptr;

  // Input: read at nPosition. With truncation allowed, reads up to
  // cbCompleteTo are completed with no ink where the source ends early.
  CTSOURCE* pSource = nullptr;
  const uint8_t* pHeader = nullptr;  // the 2048 bytes already read, served from here
  // The source's bytes when it holds them all: a read inside them is one copy
  // (a file stored by columns is read a sample at a time).
  const uint8_t* pHeld = nullptr;
  int64_t cbHeld = 0;
  COLUMNWINDOW window;  // a file stored by columns read by offset: its samples from here
  int64_t nPosition = 0;
  int64_t cbCompleteTo = -1;
  bool bShortRead = false;
  bool bReadFailed = false;

  // One FLTCMD_IMPORT: rows of nDeliveredWidth pixels in the order expected,
  // converted from the filter's depth to the caller's and handed to pSink;
  // rows from nKeptRows on, and pixels from nKeptWidth on, pad out the
  // all-zero region and are dropped.
  int32_t nDeliveredWidth = 0;
  int32_t nDeliveredRows = 0;
  int32_t nKeptWidth = 0;
  int32_t nKeptRows = 0;
  ROWORDER order = ROWORDER::EITHER;
  int32_t nRowsSeen = 0;
  int nFilterDepth = 0;
  int nCallerDepth = 0;
  const uint8_t* pGreyPalette = nullptr;  // a grey palette that is not the identity
  cmsHTRANSFORM hColour = nullptr;  // import: the filter's inks to the caller's depth; export: the caller's rows to ink
  std::unique_ptr<uint8_t[]> converted;  // one converted row
  size_t cbConverted = 0;
  ROWSINK* pSink = nullptr;

  // Export: the caller's rows, top first, and writer.
  CTHOST_GETROWPROC pfnGetRow = nullptr;
  void* pRowUser = nullptr;
  CTHOST_WRITEPROC pfnWrite = nullptr;
  void* pWriteUser = nullptr;
  int32_t nRowsAsked = 0;
  // A managed export: the caller's rows at nCallerDepth land here first,
  // grey levels through pCallerPalette when there is one, then go to ink.
  std::unique_ptr<uint8_t[]> callerRow;
  const uint8_t* pCallerPalette = nullptr;

  PROGRESSMETER* pProgress = nullptr;
  REFUSAL refusal = REFUSAL::NONE;

  BLOCKJOB();
  BLOCKJOB(const BLOCKJOB&) = delete;
  BLOCKJOB& operator=(const BLOCKJOB&) = delete;
  ~BLOCKJOB();  // frees the text the host library keeps for the block

  // FilterEntry(nCommand) with nError cleared first: CTHOST_OK or the code
  // that says why it failed.
  int Run(int nCommand);
  // Sizes the converted row for one import; false when memory is short.
  bool ExpectRows(int32_t nDeliveredWidth, int32_t nDeliveredRows, int32_t nKeptWidth,
                  int32_t nKeptRows, ROWORDER order);
};
