// CT file to image, through the filter's open and import.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "tools/ctconv/errors.h"
#include "tools/ctconv/filter_library.h"
#include "tools/ctconv/formats.h"
#include "tools/ctconv/image_io.h"
#include "tools/ctconv/mapped_file.h"

struct IMPORTREQUEST {
  int nDepth = 0;  // 8, 24, 32, or 0 to choose by the file and the output format
  bool bRegion = false;
  RECT rcRegion{};  // inclusive, y from the top
  bool bScale = false;
  int32_t nScaleWidth = 0;
  int32_t nScaleHeight = 0;
};

// The imported rows written as the format to the stream.
CTCONVSTATUS DecodeCtToImage(PFNFILTERENTRY pfnFilterEntry, const MAPPEDFILE& input, FORMAT output,
                          const IMPORTREQUEST& request, const WRITEOPTIONS& writeOptions,
                          std::atomic<int>* pnProgress, FILE* pOutput);
