#include "tools/ctconv/ct_export.h"

#include <cstdlib>

#include "tools/ctconv/ct_open.h"
#include "tools/ctconv/host_job.h"

namespace {

// Rec. 601 luma, rounded.
IMAGE GreyFromRgb(const IMAGE& image) {
  IMAGE grey;
  AllocateImage(&grey, image.nWidth, image.nHeight, PIXELKIND::GREY);
  grey.nXResolution = image.nXResolution;
  grey.nYResolution = image.nYResolution;
  const size_t nPixels = static_cast<size_t>(image.nWidth) * image.nHeight;
  for (size_t i = 0; i < nPixels; ++i) {
    const uint8_t* p = &image.pixels[3 * i];
    grey.pixels[i] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
  }
  return grey;
}

CTCONVSTATUS ChooseExportDepth(PIXELKIND kind, int nRequested, int* pnDepth) {
  const int nNatural = kind == PIXELKIND::GREY ? 8 : kind == PIXELKIND::RGB ? 24 : 32;
  const int nDepth = nRequested == 0 ? nNatural : nRequested;
  const bool bPossible = nDepth == nNatural || kind == PIXELKIND::GREY ||
                         (kind == PIXELKIND::RGB && nDepth == 8);
  if (!bPossible) {
    return MakeStatus(CTCONV_DEPTH, std::string("a ") +
                                        (kind == PIXELKIND::RGB ? "RGB" : "CMYK") +
                                        " image cannot be exported at depth " +
                                        std::to_string(nDepth));
  }
  *pnDepth = nDepth;
  return {};
}

}  // namespace

CTCONVSTATUS EncodeImageAsCt(PFNFILTERENTRY pfnFilterEntry, const IMAGE& image,
                             const EXPORTREQUEST& request, FILE* pOutput,
                             std::atomic<int>* pnProgress) {
  int nDepth = 0;
  CTCONVSTATUS status = ChooseExportDepth(image.kind, request.nDepth, &nDepth);
  if (!status.Ok()) return status;
  // The filter addresses stored lines with 32-bit offsets: keep the file readable.
  const int64_t nPadded = image.nWidth + (image.nWidth & 1);
  const int64_t cbLine = nPadded * (nDepth == 8 ? 1 : 4);
  if (image.nHeight > 0 && cbLine > (INT32_MAX - CT_HEADER_SIZE) / image.nHeight) {
    return MakeStatus(CTCONV_TOOLARGE, "a CT file of it would exceed 2 GiB");
  }
  if (image.nXResolution <= 0 || image.nYResolution <= 0) return MakeStatus(CTCONV_RESOLUTION);

  IMAGE converted;
  const IMAGE* pSource = &image;
  if (nDepth == 8 && image.kind == PIXELKIND::RGB) {
    converted = GreyFromRgb(image);
    pSource = &converted;
  }

  HOSTJOB job;
  job.pOutput = pOutput;
  job.pSource = pSource;
  job.pnProgress = pnProgress;
  FLTCLIPDATA* pBlock = &job.block;
  pBlock->nWidth = pSource->nWidth;
  pBlock->nHeight = pSource->nHeight;
  pBlock->nBitsPerPixel = nDepth;
  pBlock->nXResolution = pSource->nXResolution;
  pBlock->nYResolution = pSource->nYResolution;
  pBlock->pszName = reinterpret_cast<const WCHAR*>(request.name.c_str());
  FILTERSESSION session(pfnFilterEntry, &job);
  if (nDepth == 8) {
    // The filter's close releases the palette with the C heap.
    uint8_t* pPalette = static_cast<uint8_t*>(std::calloc(256, 3));
    if (pPalette == nullptr) return MakeStatus(FLTERR_NOMEMORY);
    for (int i = 0; i < 256; ++i) pPalette[3 * i] = pPalette[3 * i + 1] = pPalette[3 * i + 2] = static_cast<uint8_t>(i);
    pBlock->pPalette = pPalette;
    pBlock->nPaletteEntries = 256;
  }
  status = session.Run(FLTCMD_EXPORT);
  if (status.nCode == FLTERR_BADFORMAT) return MakeStatus(CTCONV_NOTGREYPALETTE);
  return status;
}
