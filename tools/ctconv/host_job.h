// One file operation as a host runs it: the filter block, the input and
// output behind the five callbacks, and what the callbacks collect. Each job
// has its own block, so jobs can run on several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "block/fltclipdata.h"
#include "tools/ctconv/errors.h"
#include "tools/ctconv/image_io.h"
#include "tools/ctconv/mapped_file.h"

struct HOSTJOB {
  FLTCLIPDATA block{};

  // Input: a mapped file read from nPosition; a read past its end is short.
  const MAPPEDFILE* pInput = nullptr;
  int64_t nPosition = 0;
  bool bShortRead = false;

  // Output of an export: the stream the written bytes go to.
  FILE* pOutput = nullptr;
  int nWriteErrno = 0;

  // Rows of an import, in the delivered layout, indexed by row number
  // (bottom-up). The request fixes their count and width.
  int32_t nExpectedWidth = 0;
  int32_t nExpectedRows = 0;
  int nBytesPerPixel = 0;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> rowSeen;
  int32_t nRowsSeen = 0;
  bool bBadRow = false;

  // Source of an export, read a row at a time from the top; the reason it
  // failed, if it did.
  IMAGEREADER* pSource = nullptr;
  std::vector<uint8_t> sourceRow;
  int32_t nSourceRowsRead = 0;
  CTCONVSTATUS sourceStatus;

  // 0 to 100, read by the progress display.
  std::atomic<int>* pnProgress = nullptr;

  HOSTJOB();
  HOSTJOB(const HOSTJOB&) = delete;
  HOSTJOB& operator=(const HOSTJOB&) = delete;
  ~HOSTJOB();  // frees the text the host library keeps for the block

  // Sizes the row store for an import of nRows rows of nWidth pixels.
  bool ExpectRows(int32_t nWidth, int32_t nRows, int nBitsPerPixel);
  const uint8_t* DeliveredRow(int32_t nRow) const;
};
