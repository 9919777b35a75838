// CT file to image file, through the host library: rows come from the top in
// bands and go to the image writer as they come, so the image is never held.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cthost/cthost.h"
#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/image/formats.h"
#include "tools/ctconv/image/image.h"
#include "tools/ctconv/platform/input_file.h"
#include "tools/ctconv/command/write_options.h"

struct IMPORTREQUEST {
  int nDepth = 0;  // 8, 24, 32, or 0 to choose by the file and the output format
  bool bRegion = false;
  int32_t nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;  // inclusive, y from the top
  bool bScale = false;
  int32_t nScaleWidth = 0;
  int32_t nScaleHeight = 0;
  bool bAverage = false;  // --scale by the average of the pixels covered, not the nearest
  bool bPartial = false;  // a file cut short is written as far as it goes, the rest white
};

// The rows of the CT file written as the format to the stream; progress 0 to
// 100 into *pnProgress when it is given, by the rows in the file. A file cut
// short with bPartial is written whole and returns CTCONV_PARTIAL, saying how
// much of it there was. Refused before any row is decoded when a few rows of
// the image (the library's, the writer's) take more than cbBudget bytes. The
// image as written into *pWritten, when given, and into *pbConverted whether
// its colours came through the handle's profiles.
CTCONVSTATUS DecodeCtToImage(CTHOST* pHost, INPUTFILE* pInput, FORMAT output,
                             const IMPORTREQUEST& request, const WRITEOPTIONS& writeOptions, uint64_t cbBudget,
                             std::atomic<int>* pnProgress, FILE* pOutput, IMAGEINFO* pWritten = nullptr,
                             bool* pbConverted = nullptr);
