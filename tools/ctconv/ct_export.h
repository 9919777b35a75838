// Image to CT file, through the filter's export.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "tools/ctconv/errors.h"
#include "tools/ctconv/filter_library.h"
#include "tools/ctconv/image.h"

struct EXPORTREQUEST {
  int nDepth = 0;  // 8, 24, 32, or 0 to choose by the image
  std::u16string name;
};

CTCONVSTATUS EncodeImageAsCt(PFNFILTERENTRY pfnFilterEntry, const IMAGE& image,
                             const EXPORTREQUEST& request, FILE* pOutput,
                             std::atomic<int>* pnProgress);
