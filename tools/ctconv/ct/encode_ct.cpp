/*
 * Writes a reader's image as a CT file in two stages. The colour is planned first: PlanColour
 * settles the depth when the handle's profiles take part, otherwise ChooseExportDepth does so from
 * the image's kind and the request. The library's export then pulls rows through FetchRow and
 * pushes the file's bytes through WriteBytes. Both callbacks share one EXPORTPASS, which keeps why
 * a read or a write stopped, so that cause can be returned ahead of the library's own error.
 */
#include "tools/ctconv/ct/encode_ct.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/ctconv/ct/host_handle.h"

namespace {

CTCONVSTATUS ChooseExportDepth(PIXELKIND kind, int nRequested, int* pnDepth) {
  const int nNatural = kind == PIXELKIND::GREY ? 8 : kind == PIXELKIND::RGB ? 24 : 32;
  const int nDepth = nRequested == 0 ? nNatural : nRequested;
  // Without a profile, grey goes to whatever depth is asked for and RGB only down to 8; RGB at 32
  // is refused here, as is CMYK at anything but 32.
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

// Rec. 601 luma, rounded.
uint8_t LumaOf(const uint8_t* pRgb) {
  // The weights add up to 1000, so white stays 255 and the sum cannot leave a byte; pure red gives
  // (76245 + 500) / 1000 = 76.
  return static_cast<uint8_t>((299 * pRgb[0] + 587 * pRgb[1] + 114 * pRgb[2] + 500) / 1000);
}

// One row of the image in the export's layout: grey levels, RGB or CMYK ink.
void ConvertRow(const uint8_t* pRow, PIXELKIND kind, int nDepth, int32_t nWidth, uint8_t* pOut) {
  const size_t nPixels = static_cast<size_t>(nWidth);
  // The kind's number serves as its bytes per pixel, so a row already at the wanted depth is
  // copied as it is.
  if (static_cast<int>(kind) * 8 == nDepth) {
    std::memcpy(pOut, pRow, nPixels * static_cast<size_t>(nDepth / 8));
  } else if (nDepth == 8) {  // from RGB
    for (size_t x = 0; x < nPixels; ++x) pOut[x] = LumaOf(&pRow[3 * x]);
  } else if (nDepth == 24) {  // from grey
    for (size_t x = 0; x < nPixels; ++x) pOut[3 * x] = pOut[3 * x + 1] = pOut[3 * x + 2] = pRow[x];
  } else {  // from grey: black ink alone
    for (size_t x = 0; x < nPixels; ++x) {
      pOut[4 * x] = pOut[4 * x + 1] = pOut[4 * x + 2] = 0;
      // Ink runs against light: white 255 becomes no ink, and grey 200 becomes 55 of black.
      pOut[4 * x + 3] = static_cast<uint8_t>(255 - pRow[x]);
    }
  }
}

// The rows' way from the reader to the library, and the bytes' way to the
// output; the reason either stopped, if one did.
struct EXPORTPASS {
  IMAGEREADER* pReader = nullptr;
  int nDepth = 0;
  // Holds one row in the reader's layout and is reused for each fetch, so it must have the image's
  // stride before the export starts.
  std::vector<uint8_t> row;
  // A Lab image's rows through the colour engine first: to RGB (24) or ink (32).
  CTHOST* pHost = nullptr;
  int nLabTo = 0;
  // Sized for Lab images only; the other kinds go straight from row to the library's buffer.
  std::vector<uint8_t> converted;
  CTCONVSTATUS readStatus;
  FILE* pOutput = nullptr;
  int nWriteErrno = 0;
};

// The row number is ignored and each call takes the reader's next row, so the rows have to be
// asked for from the top, in order and once each.
int FetchRow(void* pUser, int32_t, uint8_t* pPixels, int32_t nWidth) {
  EXPORTPASS* pPass = static_cast<EXPORTPASS*>(pUser);
  pPass->readStatus = pPass->pReader->ReadRow(pPass->row.data());
  if (!pPass->readStatus.Ok()) return 0;
  if (pPass->nLabTo != 0) {
    if (CtHostConvertColour(pPass->pHost, CTHOST_DEPTH_LAB, pPass->nLabTo, pPass->row.data(),
                            pPass->converted.data(), nWidth) != CTHOST_OK) {
      // readStatus stays Ok here, which lets EncodeImageAsCt report the handle's error for a
      // failed conversion.
      return 0;
    }
    ConvertRow(pPass->converted.data(), pPass->nLabTo == 24 ? PIXELKIND::RGB : PIXELKIND::CMYK, pPass->nDepth, nWidth,
               pPixels);
    return 1;
  }
  ConvertRow(pPass->row.data(), pPass->pReader->Info().kind, pPass->nDepth, nWidth, pPixels);
  return 1;
}

int WriteBytes(void* pUser, const void* pBytes, int64_t cbBytes) {
  EXPORTPASS* pPass = static_cast<EXPORTPASS*>(pUser);
  // Cleared first so that an older error is not taken for this write's. When fwrite falls short
  // without setting errno, EIO stands in, since a zero nWriteErrno means that no write failed.
  errno = 0;
  if (std::fwrite(pBytes, 1, static_cast<size_t>(cbBytes), pPass->pOutput) != static_cast<size_t>(cbBytes)) {
    pPass->nWriteErrno = errno != 0 ? errno : EIO;
    return 0;
  }
  return 1;
}

int StoreProgress(void* pUser, int nPercent) {
  // Relaxed order is enough: the percentage stands alone and no other data is handed over with it.
  static_cast<std::atomic<int>*>(pUser)->store(nPercent, std::memory_order_relaxed);
  return 1;
}

// With the press's profile on the handle, RGB and grey images are separated
// through it, from the profile they carry or the handle's RGB or grey one; an
// explicit depth 8 asks for a grey file, which no press profile shapes.
CTCONVSTATUS PlanColour(CTHOST* pHost, const IMAGEINFO& image, int nRequested, int* pnDepth, bool* pbConverted,
                        std::string* pSource) {
  *pbConverted = false;
  if (image.bLab) {
    // Lab goes to the ink through the press's profile, else to the RGB profile.
    const bool bToInk = *CtHostProfileName(pHost, CTHOST_PROFILE_CMYK) != 0 && nRequested != 8;
    // Depth 8 is prepared as 24, because FetchRow brings the Lab row to RGB and ConvertRow then
    // takes its luma. With a press profile set, a requested 24 still ends as ink.
    if (CtHostPrepareColour(pHost, CTHOST_DEPTH_LAB, bToInk ? 32 : 24) != CTHOST_OK) return HostFailure(pHost);
    *pnDepth = bToInk ? 32 : nRequested == 8 ? 8 : 24;
    *pbConverted = true;
    *pSource = "Lab";
    return {};
  }
  // With *pbConverted still false, the caller goes on to ChooseExportDepth.
  if (*CtHostProfileName(pHost, CTHOST_PROFILE_CMYK) == 0 || image.kind == PIXELKIND::CMYK) return {};
  if (nRequested == 8) {
    if (CtHostSetProfilePath(pHost, CTHOST_PROFILE_CMYK, nullptr) != CTHOST_OK) return HostFailure(pHost);
    return {};
  }
  const int nRole = image.kind == PIXELKIND::RGB ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY;
  if (!image.iccProfile.empty()) {
    if (CtHostSetProfileMemory(pHost, nRole, image.iccProfile.data(), image.iccProfile.size()) != CTHOST_OK) {
      std::string why = CtHostErrorMessage(pHost);
      // The library speaks of a profile given as bytes; the user only knows the image it came in,
      // so that phrase is swapped when found and the message is otherwise kept.
      const std::string given = " given as bytes";
      const size_t nAt = why.find(given);
      if (nAt != std::string::npos) why.replace(nAt, given.size(), " embedded in the input");
      return MakeStatus(CTHOST_ERR_PROFILE, why);
    }
    *pSource = "embedded ";
  }
  *pnDepth = image.kind == PIXELKIND::RGB ? 24 : 8;
  // *pnDepth is the depth of the rows handed over, not of the file: RGB goes in as 24 and grey as
  // 8, whatever 24 or 32 was requested, and the way from there to 32 is prepared before any
  // output.
  if (CtHostPrepareColour(pHost, *pnDepth, 32) != CTHOST_OK) return HostFailure(pHost);
  *pbConverted = true;
  return {};
}

}  // namespace

CTCONVSTATUS EncodeImageAsCt(CTHOST* pHost, IMAGEREADER* pReader, const EXPORTREQUEST& request,
                             FILE* pOutput, std::atomic<int>* pnProgress, std::string* pColour,
                             int* pnFileDepth) {
  const IMAGEINFO& image = pReader->Info();
  int nDepth = 0;
  bool bConverted = false;
  std::string source;
  CTCONVSTATUS status = PlanColour(pHost, image, request.nDepth, &nDepth, &bConverted, &source);
  if (!status.Ok()) return status;
  if (!bConverted) status = ChooseExportDepth(image.kind, request.nDepth, &nDepth);
  if (!status.Ok()) return status;
  if (pColour != nullptr && bConverted && image.bLab) {
    *pColour = std::string(", from Lab through ") +
               CtHostProfileName(pHost, nDepth == 32 ? CTHOST_PROFILE_CMYK : CTHOST_PROFILE_RGB);
  } else if (pColour != nullptr && bConverted) {
    // For a separated image nDepth still tells the source's kind, 24 for RGB and 8 for grey, and
    // so names the profile it came from.
    const int nRole = nDepth == 24 ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY;
    *pColour = std::string(", separated through ") + CtHostProfileName(pHost, CTHOST_PROFILE_CMYK) + " from the " +
               source + (nDepth == 24 ? "RGB" : "grey") + " profile " + CtHostProfileName(pHost, nRole);
  }
  // Depth 8 alone does not prove a grey file: a separated grey image hands over 8 but is stored as
  // 32, while Lab requested at 8 really ends as 8. Rows of 24 also count as 32.
  if (pnFileDepth != nullptr) *pnFileDepth = nDepth == 8 && !(bConverted && !image.bLab) ? 8 : 32;
  CTHOST_EXPORT hostRequest{};
  hostRequest.nWidth = image.nWidth;
  hostRequest.nHeight = image.nHeight;
  hostRequest.nDepth = nDepth;
  hostRequest.nXResolution = image.nXResolution;
  hostRequest.nYResolution = image.nYResolution;
  hostRequest.pszName = request.name.c_str();

  EXPORTPASS pass;
  pass.pReader = pReader;
  pass.nDepth = nDepth;
  pass.row.resize(image.Stride());
  if (image.bLab) {
    pass.pHost = pHost;
    pass.nLabTo = nDepth == 32 ? 32 : 24;
    pass.converted.resize(static_cast<size_t>(image.nWidth) * (pass.nLabTo / 8));
  }
  pass.pOutput = pOutput;
  if (pnProgress != nullptr) CtHostSetProgress(pHost, StoreProgress, pnProgress);
  if (CtHostExportStream(pHost, &hostRequest, FetchRow, &pass, WriteBytes, &pass) == CTHOST_OK) return {};
  // The callbacks can only answer 0, so the precise cause is looked for in the pass first; what
  // neither field explains is the library's own failure.
  if (!pass.readStatus.Ok()) return pass.readStatus;
  if (pass.nWriteErrno != 0) return MakeStatus(CTCONV_WRITE, std::strerror(pass.nWriteErrno));
  return HostFailure(pHost);
}
