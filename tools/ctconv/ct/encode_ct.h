// Image file to CT file, through the host library: the reader's rows are read
// as the filter asks for them, top first, so the image is never held.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "cthost/cthost.h"
#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/image/image_io.h"

struct EXPORTREQUEST {
  int nDepth = 0;    // 8, 24, 32, or 0 to choose by the image
  std::string name;  // the header's name, UTF-8
};

// The reader's image as a CT file written to the stream; progress 0 to 100
// into *pnProgress when it is given. With a CMYK profile on the handle an RGB
// or grey image is separated through it, a Lab image converted by the
// colour engine either way (*pColour then says how, for -v); *pnFileDepth
// gets the CT file's depth, 8 or 32.
CTCONVSTATUS EncodeImageAsCt(CTHOST* pHost, IMAGEREADER* pReader, const EXPORTREQUEST& request,
                             FILE* pOutput, std::atomic<int>* pnProgress, std::string* pColour = nullptr,
                             int* pnFileDepth = nullptr);
