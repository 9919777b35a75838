/*
 * Converts a CT file by streaming: the host library opens and describes it, the description
 * settles the depth, and the depth is part of the request that gives the size the writer starts
 * with. The library then hands its rows to PassRow, which passes each straight to the writer, so
 * no whole image is kept here. Each step needs the result of the one before it, and the first
 * failure ends the conversion.
 */
#include "tools/ctconv/decode_ct.h"

#include <memory>

#include "tools/ctconv/host_handle.h"
#include "tools/ctconv/image_io.h"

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

// The depth for a CT file (grey or colour) written as the format.
CTCONVSTATUS ChooseImportDepth(bool bGrey, FORMAT output, int nRequested, int* pnDepth) {
  // A request of 0 leaves the choice to the file and the format; any other value goes straight to
  // the checks below. PPM is tested first because it needs 24 even for a grey file, which would
  // otherwise get 8 and be refused.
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

CTHOST_IMPORT HostRequest(const IMPORTREQUEST& request, int nDepth) {
  CTHOST_IMPORT host{};
  host.nDepth = nDepth;
  host.bRegion = request.bRegion ? 1 : 0;
  host.nLeft = request.nLeft;
  host.nTop = request.nTop;
  host.nRight = request.nRight;
  host.nBottom = request.nBottom;
  // Without bScale both sizes stay 0 from the initialiser, whatever numbers the request carries.
  if (request.bScale) {
    host.nScaleWidth = request.nScaleWidth;
    host.nScaleHeight = request.nScaleHeight;
  }
  // Every writer takes rows from the top; the library's bands keep a file
  // stored bottom first or by columns from being held whole.
  host.nOrder = CTHOST_ORDER_TOP_FIRST;
  return host;
}

// The rows' way from the library to the writer; the writer's failure, if any.
struct ROWPASS {
  IMAGEWRITER* pWriter = nullptr;
  CTCONVSTATUS status;
};

int PassRow(void* pUser, int32_t, const uint8_t* pPixels, int32_t) {
  ROWPASS* pPass = static_cast<ROWPASS*>(pUser);
  // The return value can only say yes or no, so the writer's reason is kept in the pass for
  // DecodeCtToImage to report.
  pPass->status = pPass->pWriter->WriteRow(pPixels);
  return pPass->status.Ok() ? 1 : 0;
}

}  // namespace

CTCONVSTATUS DecodeCtToImage(CTHOST* pHost, const std::string& input, FORMAT output,
                             const IMPORTREQUEST& request, const WRITEOPTIONS& writeOptions,
                             std::atomic<int>* pnProgress, FILE* pOutput) {
  if (CtHostOpenPath(pHost, input.c_str()) != CTHOST_OK) return HostFailure(pHost);
  CTHOST_INFO file{};
  if (CtHostGetInfo(pHost, &file) != CTHOST_OK) return HostFailure(pHost);
  int nDepth = 0;
  CTCONVSTATUS status = ChooseImportDepth(file.nBitsPerPixel == 8, output, request.nDepth, &nDepth);
  if (!status.Ok()) return status;
  const CTHOST_IMPORT hostRequest = HostRequest(request, nDepth);
  int32_t nWidth = 0, nHeight = 0, nDelivered = 0;
  // The writer must know its dimensions before the first row, so they are asked for with the very
  // request that the import uses later.
  if (CtHostImportSize(pHost, &hostRequest, &nWidth, &nHeight, &nDelivered) != CTHOST_OK) {
    return HostFailure(pHost);
  }
  const PIXELKIND kind = nDepth == 8 ? PIXELKIND::GREY : nDepth == 24 ? PIXELKIND::RGB : PIXELKIND::CMYK;
  IMAGEINFO info;
  if (!DescribeImage(nWidth, nHeight, kind, &info)) return MakeStatus(CTCONV_TOOLARGE);
  // A resolution of 0 or less does not replace the value already in info.
  if (file.nXResolution > 0) info.nXResolution = file.nXResolution;
  if (file.nYResolution > 0) info.nYResolution = file.nYResolution;

  std::unique_ptr<IMAGEWRITER> pWriter;
  status = StartImageWriter(output, info, writeOptions, pOutput, &pWriter);
  if (!status.Ok()) return status;
  // The bar follows the rows in the file: they come last.
  pWriter->SetProgress(pnProgress);
  ROWPASS pass;
  pass.pWriter = pWriter.get();
  if (CtHostImport(pHost, &hostRequest, PassRow, &pass) != CTHOST_OK) {
    // A failed row write is the cause and the failed import its result, so the writer's reason
    // goes first.
    return pass.status.Ok() ? HostFailure(pHost) : pass.status;
  }
  return pWriter->Finish();
}
