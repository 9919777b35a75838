// One conversion: a CT file to an image file, or an image file to a CT file.
#pragma once

#include <atomic>
#include <string>

#include "tools/ctconv/errors.h"
#include "tools/ctconv/filter_library.h"
#include "tools/ctconv/options.h"

CTCONVSTATUS ConvertFile(PFNFILTERENTRY pfnFilterEntry, const std::string& input,
                         const std::string& output, const OPTIONS& options,
                         std::atomic<int>* pnProgress);
