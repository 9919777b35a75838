// Image to CT file, through the filter's export.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "tools/ctconv/errors.h"
#include "tools/ctconv/filter_library.h"
#include "tools/ctconv/image_io.h"

struct EXPORTREQUEST {
  int nDepth = 0;  // 8, 24, 32, or 0 to choose by the image
  std::u16string name;
};

// The reader's rows, read as the filter fetches them.
CTCONVSTATUS EncodeImageAsCt(PFNFILTERENTRY pfnFilterEntry, IMAGEREADER* pReader,
                          const EXPORTREQUEST& request, FILE* pOutput,
                          std::atomic<int>* pnProgress);
