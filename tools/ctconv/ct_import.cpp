#include "tools/ctconv/ct_import.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/ctconv/ct_open.h"
#include "tools/ctconv/host_job.h"

namespace {

bool FormatTakesDepth(FORMAT format, int nDepth) {
  switch (format) {
    case FORMAT::TIFF:
    case FORMAT::PAM: return nDepth == 8 || nDepth == 24 || nDepth == 32;
    case FORMAT::PNG: return nDepth == 8 || nDepth == 24;
    case FORMAT::PPM: return nDepth == 24;
    case FORMAT::PGM: return nDepth == 8;
    default: return false;
  }
}

// The output size the request asks for, the block's part of it, and the size
// of what the filter then delivers (at least the output's).
struct ROWPLAN {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nDeliveredWidth = 0;
  int32_t nDeliveredHeight = 0;
};

CTCONVSTATUS PlanRows(const IMPORTREQUEST& request, FLTCLIPDATA* pBlock, ROWPLAN* pPlan) {
  const int32_t nWidth = pBlock->nWidth;
  const int32_t nHeight = pBlock->nHeight;
  pBlock->rcRegion = RECT{};
  if (request.bScale) {
    pBlock->rcRegion.right = request.nScaleWidth - 1;
    pBlock->rcRegion.bottom = request.nScaleHeight - 1;
    pBlock->dwFlags |= FLTF_SCALED_PLACE;
    pPlan->nWidth = pPlan->nDeliveredWidth = request.nScaleWidth;
    pPlan->nHeight = pPlan->nDeliveredHeight = request.nScaleHeight;
    return {};
  }
  if (!request.bRegion) {
    pPlan->nWidth = pPlan->nDeliveredWidth = nWidth;
    pPlan->nHeight = pPlan->nDeliveredHeight = nHeight;
    return {};
  }
  const RECT& rc = request.rcRegion;
  // RECT members are LONG on Windows and int32_t elsewhere: 32 bits either way.
  RECT rcClipped{};
  rcClipped.left = std::max<int32_t>(static_cast<int32_t>(rc.left), 0);
  rcClipped.top = std::max<int32_t>(static_cast<int32_t>(rc.top), 0);
  rcClipped.right = std::min<int32_t>(static_cast<int32_t>(rc.right), nWidth - 1);
  rcClipped.bottom = std::min<int32_t>(static_cast<int32_t>(rc.bottom), nHeight - 1);
  if (rcClipped.left > rcClipped.right || rcClipped.top > rcClipped.bottom) {
    return MakeStatus(CTCONV_REGION, "the image is " + std::to_string(nWidth) + " x " +
                                         std::to_string(nHeight) + " pixels");
  }
  pPlan->nWidth = rcClipped.right - rcClipped.left + 1;
  pPlan->nHeight = rcClipped.bottom - rcClipped.top + 1;
  // The filter takes an all-zero rectangle for the whole image, so the
  // top-left pixel alone is asked for with its right or lower neighbour;
  // StoreRows keeps the top-left part of what is delivered.
  const bool bAllZero = rcClipped.right == 0 && rcClipped.bottom == 0;
  if (bAllZero && nWidth > 1) {
    rcClipped.right = 1;
  } else if (bAllZero && nHeight > 1) {
    rcClipped.bottom = 1;
  }
  pBlock->rcRegion = rcClipped;
  pPlan->nDeliveredWidth = rcClipped.right - rcClipped.left + 1;
  pPlan->nDeliveredHeight = rcClipped.bottom - rcClipped.top + 1;
  return {};
}

// Delivered row y from the top in the image's layout; the delivered rows may
// be wider or higher than the image kept from them.
void StoreRow(const HOSTJOB& job, int nDepth, const uint8_t* pPalette, int32_t nWidth, int32_t y,
              uint8_t* pOut) {
  const uint8_t* pIn = job.DeliveredRow(job.nExpectedRows - 1 - y);
  if (nDepth == 8) {
    // A palette index; the filter's palette for a grey file is grey.
    for (int32_t x = 0; x < nWidth; ++x) pOut[x] = pPalette != nullptr ? pPalette[3 * pIn[x]] : pIn[x];
  } else if (nDepth == 24) {
    for (int32_t x = 0; x < nWidth; ++x) {
      pOut[3 * x] = pIn[3 * x + 2];
      pOut[3 * x + 1] = pIn[3 * x + 1];
      pOut[3 * x + 2] = pIn[3 * x];
    }
  } else {
    std::memcpy(pOut, pIn, static_cast<size_t>(nWidth) * 4);
  }
}

// The filter's depth for a CT file (grey or colour) written as the format.
CTCONVSTATUS ChooseImportDepth(bool bGrey, FORMAT output, int nRequested, int* pnDepth) {
  int nDepth = nRequested;
  if (nDepth == 0) {
    if (output == FORMAT::PPM) {
      nDepth = 24;
    } else if (bGrey) {
      nDepth = 8;
    } else if (output == FORMAT::TIFF || output == FORMAT::PAM) {
      nDepth = 32;
    } else if (output == FORMAT::PNG) {
      nDepth = 24;
    } else {
      return MakeStatus(CTCONV_DEPTH, "a colour CT file cannot be written as PGM");
    }
  }
  if (nDepth == 8 && !bGrey) return MakeStatus(CTCONV_DEPTH, "depth 8 needs a grey CT file");
  if (!FormatTakesDepth(output, nDepth)) {
    const char* pszExtension = ExtensionOf(output);
    if (*pszExtension == '.') ++pszExtension;
    return MakeStatus(CTCONV_DEPTH, "depth " + std::to_string(nDepth) + " cannot be written as " + pszExtension);
  }
  *pnDepth = nDepth;
  return {};
}

}  // namespace

CTCONVSTATUS DecodeCtToImage(PFNFILTERENTRY pfnFilterEntry, const MAPPEDFILE& input, FORMAT output,
                          const IMPORTREQUEST& request, const WRITEOPTIONS& writeOptions,
                          std::atomic<int>* pnProgress, FILE* pOutput) {
  HOSTJOB job;
  job.pInput = &input;
  FILTERSESSION session(pfnFilterEntry, &job);
  CTCONVSTATUS status = OpenCtInput(&session, &job);
  if (!status.Ok()) return status;

  FLTCLIPDATA* pBlock = &job.block;
  int nDepth = 0;
  status = ChooseImportDepth(pBlock->nBitsPerPixel == 8, output, request.nDepth, &nDepth);
  if (!status.Ok()) return status;
  ROWPLAN plan;
  status = PlanRows(request, pBlock, &plan);
  if (!status.Ok()) return status;
  const PIXELKIND kind = nDepth == 8 ? PIXELKIND::GREY : nDepth == 24 ? PIXELKIND::RGB : PIXELKIND::CMYK;
  IMAGEINFO info;
  if (!job.ExpectRows(plan.nDeliveredWidth, plan.nDeliveredHeight, nDepth) ||
      !DescribeImage(plan.nWidth, plan.nHeight, kind, &info)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  pBlock->nBitsPerPixel = nDepth;

  status = session.Run(FLTCMD_IMPORT);
  if (!status.Ok()) return status;
  // The transposed import reads sample by sample and does not judge short reads.
  if (job.bShortRead) return MakeStatus(CTCONV_TRUNCATED);
  if (job.nRowsSeen != plan.nDeliveredHeight) return MakeStatus(CTCONV_BADROWS);

  if (pBlock->nXResolution > 0) info.nXResolution = pBlock->nXResolution;
  if (pBlock->nYResolution > 0) info.nYResolution = pBlock->nYResolution;
  std::unique_ptr<IMAGEWRITER> pWriter;
  status = StartImageWriter(output, info, writeOptions, pOutput, &pWriter);
  if (!status.Ok()) return status;
  // The bar follows the rows in the file: they come last.
  pWriter->SetProgress(pnProgress);
  const uint8_t* pPalette = pBlock->nPaletteEntries == 256 ? pBlock->pPalette : nullptr;
  std::vector<uint8_t> row(info.Stride());
  for (int32_t y = 0; y < info.nHeight; ++y) {
    StoreRow(job, nDepth, pPalette, info.nWidth, y, row.data());
    status = pWriter->WriteRow(row.data());
    if (!status.Ok()) return status;
  }
  return pWriter->Finish();
}
