/*
 * Turns the rows of an image reader into a CT file by running the filter's export command on one
 * block. The depth is settled first, then the file size and the resolutions are checked, so those
 * failures return before the filter is called. After that a HOSTJOB ties the stream, the reader
 * and the progress counter to the block, and a FILTERSESSION runs the command.
 */
#include "tools/ctconv/ct_export.h"

#include <cstdlib>

#include "tools/ctconv/ct_open.h"
#include "tools/ctconv/host_job.h"

namespace {

CTCONVSTATUS ChooseExportDepth(PIXELKIND kind, int nRequested, int* pnDepth) {
  // Grey goes out at whatever depth is asked for, RGB at 24 or 8, CMYK at 32 alone; a request of 0
  // on an RGB image gives 24.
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

CTCONVSTATUS EncodeImageAsCt(PFNFILTERENTRY pfnFilterEntry, IMAGEREADER* pReader,
                          const EXPORTREQUEST& request, FILE* pOutput,
                          std::atomic<int>* pnProgress) {
  const IMAGEINFO& image = pReader->Info();
  int nDepth = 0;
  CTCONVSTATUS status = ChooseExportDepth(image.kind, request.nDepth, &nDepth);
  if (!status.Ok()) return status;
  // The filter addresses stored lines with 32-bit offsets: keep the file readable.
  const int64_t nPadded = image.nWidth + (image.nWidth & 1);
  // Depth 24 counts four bytes a pixel, as 32 does: 1001 pixels are padded to 1002 and make a line
  // of 4008 bytes.
  const int64_t cbLine = nPadded * (nDepth == 8 ? 1 : 4);
  // Dividing the limit by the height avoids a product that could overflow, and the height test
  // avoids dividing by zero.
  if (image.nHeight > 0 && cbLine > (INT32_MAX - CT_HEADER_SIZE) / image.nHeight) {
    return MakeStatus(CTCONV_TOOLARGE, "a CT file of it would exceed 2 GiB");
  }
  if (image.nXResolution <= 0 || image.nYResolution <= 0) return MakeStatus(CTCONV_RESOLUTION);

  HOSTJOB job;
  job.pOutput = pOutput;
  job.pSource = pReader;
  job.pnProgress = pnProgress;
  FLTCLIPDATA* pBlock = &job.block;
  pBlock->nWidth = image.nWidth;
  pBlock->nHeight = image.nHeight;
  pBlock->nBitsPerPixel = nDepth;
  pBlock->nXResolution = image.nXResolution;
  pBlock->nYResolution = image.nYResolution;
  pBlock->pszName = reinterpret_cast<const WCHAR*>(request.name.c_str());
  // Declared after the job, so it is destroyed first and its close still finds the block alive, on
  // the early return below too.
  FILTERSESSION session(pfnFilterEntry, &job);
  if (nDepth == 8) {
    // The filter's close releases the palette with the C heap.
    uint8_t* pPalette = static_cast<uint8_t*>(std::calloc(256, 3));
    if (pPalette == nullptr) return MakeStatus(FLTERR_NOMEMORY);
    // Entry i is the grey (i, i, i), so an index is its own level: entry 128 fills bytes 384 to
    // 386 with 128.
    for (int i = 0; i < 256; ++i) pPalette[3 * i] = pPalette[3 * i + 1] = pPalette[3 * i + 2] = static_cast<uint8_t>(i);
    pBlock->pPalette = pPalette;
    pBlock->nPaletteEntries = 256;
  }
  status = session.Run(FLTCMD_EXPORT);
  if (status.nCode == FLTERR_BADFORMAT) return MakeStatus(CTCONV_NOTGREYPALETTE);
  return status;
}
