#include "tools/ctconv/ct/decode_ct.h"

#include <algorithm>
#include <memory>

#include "tools/ctconv/ct/ct_source.h"
#include "tools/ctconv/ct/host_handle.h"
#include "tools/ctconv/image/budget.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/image/resolution.h"

namespace {

bool FormatTakesDepth(FORMAT format, int nDepth) {
  switch (format) {
    case FORMAT::TIFF:
    case FORMAT::PAM: return nDepth == 8 || nDepth == 24 || nDepth == 32;
    case FORMAT::PNG: return nDepth == 8 || nDepth == 24;
    case FORMAT::PPM: return nDepth == 24;
    case FORMAT::PGM: return nDepth == 8;
    case FORMAT::PNM: return nDepth == 8 || nDepth == 24;
    default: return false;
  }
}

// The depth for a CT file (grey or colour) written as the format; depth 8 of
// a colour file is its luma, a grey output's default.
CTCONVSTATUS ChooseImportDepth(bool bGrey, FORMAT output, int nRequested, int* pnDepth) {
  int nDepth = nRequested;
  if (nDepth == 0) {
    if (output == FORMAT::PPM) {
      nDepth = 24;
    } else if (bGrey || output == FORMAT::PGM) {
      nDepth = 8;
    } else if (output == FORMAT::TIFF || output == FORMAT::PAM) {
      nDepth = 32;
    } else {
      nDepth = 24;  // PNG, PNM
    }
  }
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
  pPass->status = pPass->pWriter->WriteRow(pPixels);
  return pPass->status.Ok() ? 1 : 0;
}

// What a file cut short held: its whole stored lines, of how many, and
// whether some of the next one was there (and written) too.
CTCONVSTATUS DescribeCut(const CTHOST_INFO& file) {
  // The stored lines take all but the header of what the file should hold.
  const int64_t cbLine = file.nLines > 0 ? (file.cbExpected - CTHOST_HEADER_SIZE) / file.nLines : 0;
  const int64_t cbData = std::max<int64_t>(0, file.cbFile - CTHOST_HEADER_SIZE);
  const int64_t nWhole = cbLine > 0 ? std::min<int64_t>(cbData / cbLine, file.nLines) : 0;
  const bool bPart = cbLine > 0 && nWhole < file.nLines && cbData % cbLine != 0;
  const bool bColumns = (file.nScanDirection & CTHOST_SCAN_BY_COLUMNS) != 0;
  return MakeStatus(CTCONV_PARTIAL, "written with the " + std::to_string(nWhole) + " of " +
                                        std::to_string(file.nLines) + (bColumns ? " stored columns" : " stored rows") +
                                        " it holds" + (bPart ? " and part of one more" : "") + ", the rest white");
}

// The profile the rows are in, as the host library holds it, to embed.
CTCONVSTATUS TakeProfile(CTHOST* pHost, int nRole, std::vector<uint8_t>* pBytes) {
  size_t cbProfile = 0;
  if (CtHostGetProfile(pHost, nRole, nullptr, 0, &cbProfile) != CTHOST_OK) return HostFailure(pHost);
  pBytes->resize(cbProfile);
  if (cbProfile > 0 && CtHostGetProfile(pHost, nRole, pBytes->data(), cbProfile, &cbProfile) != CTHOST_OK) {
    return HostFailure(pHost);
  }
  return {};
}

}  // namespace

CTCONVSTATUS DecodeCtToImage(CTHOST* pHost, INPUTFILE* pInput, FORMAT output,
                             const IMPORTREQUEST& request, const WRITEOPTIONS& writeOptions, uint64_t cbBudget,
                             std::atomic<int>* pnProgress, FILE* pOutput, IMAGEINFO* pWritten,
                             bool* pbConverted) {
  CtHostAllowTruncated(pHost, request.bPartial ? 1 : 0);
  if (OpenCtSource(pHost, pInput) != CTHOST_OK) return HostFailure(pHost);
  CTHOST_INFO file{};
  if (CtHostGetInfo(pHost, &file) != CTHOST_OK) return HostFailure(pHost);
  int nDepth = 0;
  CTCONVSTATUS status = ChooseImportDepth(file.nDepth == 8, output, request.nDepth, &nDepth);
  if (!status.Ok()) return status;
  // With the press's profile, RGB and grey of a colour file come through it;
  // a PNG's conversion runs on the threads that deflate, the inks imported.
  const bool bCmykProfile = *CtHostProfileName(pHost, CTHOST_PROFILE_CMYK) != 0;
  const bool bConverted = bCmykProfile && file.nDepth == 32 && nDepth != 32;
  const int nRole = nDepth == 24 ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY;
  ROWCONVERSION conversion;
  WRITEOPTIONS writing = writeOptions;
  CTHOST_IMPORT hostRequest = HostRequest(request, nDepth);
  if (bConverted && output == FORMAT::PNG) {
    if (CtHostPrepareColour(pHost, 32, nDepth) != CTHOST_OK) return HostFailure(pHost);
    conversion.nChannels = 4;
    conversion.convert = [pHost, nDepth](const uint8_t* pIn, uint8_t* pOut, int32_t nPixels) {
      CtHostConvertColour(pHost, 32, nDepth, pIn, pOut, nPixels);
    };
    writing.pConversion = &conversion;
    hostRequest.nDepth = 32;
  }
  CtHostSetScaleFilter(pHost, request.bAverage ? CTHOST_SCALE_BOX : CTHOST_SCALE_NEAREST);
  int32_t nWidth = 0, nHeight = 0, nDelivered = 0;
  if (CtHostImportSize(pHost, &hostRequest, &nWidth, &nHeight, &nDelivered) != CTHOST_OK) {
    return HostFailure(pHost);
  }
  // Before the output starts: a profile the conversion cannot use fails here.
  if (bConverted && writing.pConversion == nullptr && CtHostPrepareColour(pHost, 32, nDepth) != CTHOST_OK) {
    return HostFailure(pHost);
  }
  const PIXELKIND kind = nDepth == 8 ? PIXELKIND::GREY : nDepth == 24 ? PIXELKIND::RGB : PIXELKIND::CMYK;
  IMAGEINFO info;
  if (!DescribeImage(nWidth, nHeight, kind, &info)) return MakeStatus(CTCONV_TOOLARGE);
  // A file of no separations holds no bytes at all, whatever its size: the
  // rows in flight are what it costs. The library's stored line and host
  // row, the writer's row and its encoded strip.
  const uint64_t cbRow = info.Stride();
  status = CheckWorkingMemory("pixels per line " + std::to_string(file.nPixelsPerLine) + " and line count " +
                                  std::to_string(file.nLines) + " at depth " + std::to_string(nDepth),
                              MultiplyOrMax(cbRow, 4), cbBudget);
  if (!status.Ok()) return status;
  if (file.nXResolution > 0) info.nXResolution = file.nXResolution;
  if (file.nYResolution > 0) info.nYResolution = file.nYResolution;
  info.bPerCentimetre = PrefersPerCentimetre(info.nXResolution, info.nYResolution, file.nUnits);
  // What the pixels are in: the inks' press, or the profile they came to.
  if (bCmykProfile && (nDepth == 32 || bConverted) && (output == FORMAT::TIFF || output == FORMAT::PNG)) {
    status = TakeProfile(pHost, bConverted ? nRole : CTHOST_PROFILE_CMYK, &info.iccProfile);
    if (!status.Ok()) return status;
  }
  if (pWritten != nullptr) *pWritten = info;
  if (pbConverted != nullptr) *pbConverted = bConverted;

  std::unique_ptr<IMAGEWRITER> pWriter;
  status = StartImageWriter(output, info, writing, pOutput, &pWriter);
  if (!status.Ok()) return status;
  // The bar follows the rows in the file: they come last.
  pWriter->SetProgress(pnProgress);
  ROWPASS pass;
  pass.pWriter = pWriter.get();
  if (CtHostImport(pHost, &hostRequest, PassRow, &pass) != CTHOST_OK) {
    return pass.status.Ok() ? HostFailure(pHost) : pass.status;
  }
  status = pWriter->Finish();
  if (!status.Ok() || file.cbFile < 0 || file.cbFile >= file.cbExpected) return status;
  return DescribeCut(file);
}
