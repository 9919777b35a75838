// Opening a CT file from a path, memory or a stream: the host's own look at
// the header, then the filter's open, then the checks a host makes before it
// trusts the open's description.
#include <cstring>

#include "cthost/header_diagnosis.h"
#include "cthost/host_state.h"
#include "cthost/utf.h"

namespace {

void FillInfo(OPENFILE* pFile) {
  const uint8_t* pHeader = pFile->header;
  const FLTCLIPDATA& block = pFile->job.block;
  CTHOST_INFO& info = pFile->info;
  info = CTHOST_INFO{};
  info.nWidth = block.nWidth;
  info.nHeight = block.nHeight;
  info.nDepth = block.nBitsPerPixel;
  info.nSeparations = pHeader[CT_OFFSET_SEPARATIONS];
  info.nSeparationMask = pHeader[CT_OFFSET_MASK];
  info.nScanDirection = pHeader[CT_OFFSET_SCAN];
  ParseCtInteger(pHeader + CT_OFFSET_LINES, &info.nLines);
  ParseCtInteger(pHeader + CT_OFFSET_PIXELS, &info.nPixelsPerLine);
  info.nXResolution = block.nXResolution;
  info.nYResolution = block.nYResolution;
  info.dXPixelsPerInch = CtHostPerInchFromResolution(block.nXResolution);
  info.dYPixelsPerInch = CtHostPerInchFromResolution(block.nYResolution);
  info.nUnits = pHeader[CT_OFFSET_UNITS];
  // The height field runs along the stored lines' count, the width field
  // along a line; stored by columns, the image's axes are the other way round.
  double dAlongLine = 0;
  double dAcrossLines = 0;
  info.bPhysicalValid = ParseCtReal(pHeader + CT_OFFSET_WIDTH, &dAlongLine) &&
                        ParseCtReal(pHeader + CT_OFFSET_HEIGHT, &dAcrossLines);
  if (info.bPhysicalValid) {
    const bool bTransposed = (info.nScanDirection & CTSCAN_TRANSPOSED) != 0;
    info.dPhysicalWidth = bTransposed ? dAcrossLines : dAlongLine;
    info.dPhysicalHeight = bTransposed ? dAlongLine : dAcrossLines;
  }
  info.cbFile = pFile->source->Size();
  info.cbExpected = ExpectedCtFileSize(pHeader);
  std::memcpy(info.szName, pHeader, CT_NAME_SIZE);
  info.szName[CT_NAME_SIZE] = 0;
  const WCHAR* pszText = block.GetCompressionType();
  if (pszText != nullptr) {
    const std::string text = Utf8FromUtf16(reinterpret_cast<const char16_t*>(pszText));
    // Cut after the last whole character that fits.
    size_t cb = text.size() < sizeof info.szCompression ? text.size() : sizeof info.szCompression - 1;
    while (cb > 0 && cb < text.size() && (static_cast<uint8_t>(text[cb]) & 0xC0) == 0x80) --cb;
    std::memcpy(info.szCompression, text.data(), cb);
  }
}

int OpenSource(CTHOST* pHost, CTSOURCE* pSource) {
  std::unique_ptr<CTSOURCE> source(pSource);
  pHost->file.reset();
  if (NeedFilter(pHost) != CTHOST_OK) return pHost->nError;
  std::unique_ptr<OPENFILE> file(new OPENFILE);
  file->source = std::move(source);
  uint8_t* pHeader = file->header;

  const int64_t cbHeader = file->source->ReadAt(0, pHeader, CT_HEADER_SIZE);
  if (cbHeader < 0) return Fail(pHost, CTHOST_ERR_OPEN, "the input cannot be read");
  if (cbHeader < CT_HEADER_SIZE) {
    if (CtHostLooksLikeCt(pHeader, static_cast<size_t>(cbHeader))) {
      return Fail(pHost, CTHOST_ERR_SHORTHEADER,
                  "the input holds " + std::to_string(cbHeader) +
                      " bytes, fewer than the 2048 of a CT header");
    }
    return Fail(pHost, CTHOST_ERR_BADFORMAT, "the input is not a CT file: it has no CT mark at byte 80");
  }
  if ((pHeader[CT_OFFSET_SCAN] & CTSCAN_TRANSPOSED) != 0 && !file->source->ServeSampleReads(pHeader, CT_HEADER_SIZE)) {
    return Fail(pHost, CTHOST_ERR_OPEN, "the input cannot be mapped or read whole, as a file stored by columns must be");
  }

  BLOCKJOB& job = file->job;
  job.pfnFilterEntry = pHost->pfnFilterEntry;
  job.pSource = file->source.get();
  job.pHeader = pHeader;
  job.pHeld = file->source->HeldBytes(&job.cbHeld);
  job.nPosition = 0;
  file->bFilterOpened = true;  // a failed open leaves things attached too
  const int nCode = job.Run(FLTCMD_OPEN);
  if (nCode != CTHOST_OK) {
    const std::string field =
        nCode == CTHOST_ERR_BADFORMAT || nCode == CTHOST_ERR_UNSUPPORTED ? DiagnoseCtHeader(pHeader)
                                                                         : std::string();
    return Fail(pHost, nCode, field);
  }
  FillInfo(file.get());
  const int64_t cbFile = file->info.cbFile;
  const int64_t cbExpected = file->info.cbExpected;
  if (cbExpected < 0) return Fail(pHost, CTHOST_ERR_BADFORMAT);
  if (cbFile >= 0 && cbFile < cbExpected && !pHost->bAllowTruncated) {
    return Fail(pHost, CTHOST_ERR_TRUNCATED, TruncationSentence(cbFile, cbExpected));
  }
  // Cut short and let through, or of unknown length: what is missing reads as no ink.
  if (pHost->bAllowTruncated) job.cbCompleteTo = cbExpected;
  pHost->file = std::move(file);
  return Succeed(pHost);
}

}  // namespace

OPENFILE::~OPENFILE() {
  if (bFilterOpened) job.Run(FLTCMD_CLOSE);
}

extern "C" int CtHostOpenPath(CTHOST* pHost, const char* pszPath) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pszPath == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the path is null");
    pHost->file.reset();
    int nError = CTHOST_OK;
    std::string reason;
    CTSOURCE* pSource = CreatePathSource(pszPath, &nError, &reason);
    if (pSource == nullptr) {
      return Fail(pHost, nError, reason.empty() ? std::string() : "the input cannot be opened: " + reason);
    }
    return OpenSource(pHost, pSource);
  });
}

extern "C" int CtHostOpenMemory(CTHOST* pHost, const void* pBytes, size_t cbBytes) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pBytes == nullptr && cbBytes != 0) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the bytes are null");
    pHost->file.reset();
    CTSOURCE* pSource = CreateMemorySource(pBytes, cbBytes);
    if (pSource == nullptr) return Fail(pHost, CTHOST_ERR_NOMEM_HOST);
    return OpenSource(pHost, pSource);
  });
}

extern "C" int CtHostOpenStream(CTHOST* pHost, const CTHOST_STREAM* pStream) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pStream == nullptr || pStream->pfnRead == nullptr || pStream->pfnSeek == nullptr) {
      return Fail(pHost, CTHOST_ERR_ARGUMENT, "the stream needs a read and a seek function");
    }
    pHost->file.reset();
    CTSOURCE* pSource = CreateStreamSource(*pStream);
    if (pSource == nullptr) return Fail(pHost, CTHOST_ERR_NOMEM_HOST);
    return OpenSource(pHost, pSource);
  });
}

extern "C" void CtHostCloseFile(CTHOST* pHost) {
  if (pHost != nullptr) pHost->file.reset();
}

extern "C" int CtHostLooksLikeCt(const void* pBytes, size_t cbBytes) {
  const uint8_t* p = static_cast<const uint8_t*>(pBytes);
  return p != nullptr && cbBytes >= CT_OFFSET_MARK + 2 && p[CT_OFFSET_MARK] == 'C' &&
         p[CT_OFFSET_MARK + 1] == 'T';
}

extern "C" int CtHostGetInfo(CTHOST* pHost, CTHOST_INFO* pInfo) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  if (pInfo == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the info record is null");
  if (!pHost->file) return Fail(pHost, CTHOST_ERR_STATE, "no file is open");
  *pInfo = pHost->file->info;
  return Succeed(pHost);
}

extern "C" int CtHostGetHeader(CTHOST* pHost, uint8_t* pHeader) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  if (pHeader == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the header buffer is null");
  if (!pHost->file) return Fail(pHost, CTHOST_ERR_STATE, "no file is open");
  static_assert(CTHOST_HEADER_SIZE == CT_HEADER_SIZE);
  std::memcpy(pHeader, pHost->file->header, CT_HEADER_SIZE);
  return Succeed(pHost);
}
