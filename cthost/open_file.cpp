// Opening a CT file from a path, memory or a stream: the host's own look at
// the header, then the filter's open, then the checks a host makes before it
// trusts the open's description.
#include <cstring>

#include "cthost/header_diagnosis.h"
#include "cthost/host_state.h"
#include "files/utf.h"

namespace {

// A size field's text up to the first zero, and whether it reads as a size.
int32_t CopySizeField(const uint8_t* pField, char* pszText) {
  size_t cch = 0;
  while (cch < CT_REAL_SIZE && pField[cch] != 0) ++cch;
  std::memcpy(pszText, pField, cch);
  pszText[cch] = 0;
  double dValue = 0;
  return ParseCtReal(pField, &dValue);
}

// The description of a file the filter opened, whose header passed (judged).
void FillInfo(OPENFILE* pFile, const CTINFO& judged) {
  const uint8_t* pHeader = pFile->header;
  const FLTCLIPDATA& block = pFile->job.block;
  CTHOST_INFO& info = pFile->info;
  info = CTHOST_INFO{};
  info.nWidth = block.nWidth;
  info.nHeight = block.nHeight;
  info.nDepth = block.nBitsPerPixel;
  info.nSeparations = judged.nSeparations;
  info.nSeparationMask = judged.bySeparationMask;
  info.nScanDirection = judged.byScanDirection;
  info.nLines = judged.nLines;
  info.nPixelsPerLine = judged.nPixelsPerLine;
  info.nXResolution = block.nXResolution;
  info.nYResolution = block.nYResolution;
  info.dXPixelsPerInch = CtHostPerInchFromResolution(block.nXResolution);
  info.dYPixelsPerInch = CtHostPerInchFromResolution(block.nYResolution);
  info.nUnits = pHeader[CT_OFFSET_UNITS];
  static_assert(sizeof info.szWidthField == CT_REAL_SIZE + 1 && sizeof info.szHeightField == CT_REAL_SIZE + 1);
  info.bWidthFieldValid = CopySizeField(pHeader + CT_OFFSET_WIDTH, info.szWidthField);
  info.bHeightFieldValid = CopySizeField(pHeader + CT_OFFSET_HEIGHT, info.szHeightField);
  // The height field runs along the stored lines' count, the width field
  // along a line; stored by columns, the image's axes are the other way round.
  double dAlongLine = 0;
  double dAcrossLines = 0;
  info.bPhysicalValid = ParseCtReal(pHeader + CT_OFFSET_WIDTH, &dAlongLine) &&
                        ParseCtReal(pHeader + CT_OFFSET_HEIGHT, &dAcrossLines);
  if (info.bPhysicalValid) {
    const bool bByColumns = (info.nScanDirection & CTSCAN_TRANSPOSED) != 0;
    info.dPhysicalWidth = bByColumns ? dAcrossLines : dAlongLine;
    info.dPhysicalHeight = bByColumns ? dAlongLine : dAcrossLines;
  }
  info.cbFile = pFile->source->Size();
  info.cbExpected = CtFileBytes(judged);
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

}  // namespace

int OpenSource(CTHOST* pHost, CTSOURCE* pSource) {
  std::unique_ptr<CTSOURCE> source(pSource);
  CloseOpenFile(pHost);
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
    if (cbHeader == 0) return Fail(pHost, CTHOST_ERR_BADFORMAT, "the input is empty: not a CT file");
    return Fail(pHost, CTHOST_ERR_BADFORMAT, "the input is not a CT file: it has no CT mark at byte 80");
  }
  BLOCKJOB& job = file->job;
  // Stored by columns, the filter reads a sample at a time across every
  // stored line: a source that reads in place is made ready for that by the
  // first import (PrepareSampleReads), others now.
  if ((pHeader[CT_OFFSET_SCAN] & CTSCAN_TRANSPOSED) != 0) {
    file->bSampleReadsPending = file->source->ReadsInPlace();
    if (!file->bSampleReadsPending && !file->source->ServeSampleReads(pHeader, CT_HEADER_SIZE)) {
      return Fail(pHost, CTHOST_ERR_OPEN, "the input cannot be mapped or read whole, as a file stored by columns must be");
    }
  }

  job.pfnFilterEntry = pHost->pfnFilterEntry;
  job.pSource = file->source.get();
  job.pHeader = pHeader;
  job.pHeld = file->source->HeldBytes(&job.cbHeld);
  job.nPosition = 0;
  file->bFilterOpened = true;  // a failed open leaves things attached too
  const int nCode = job.Run(FLTCMD_OPEN);
  // The filter's own verdict on the header, for the words of a refusal and
  // the sizes of a file it opened.
  CTINFO judged{};
  CTHEADERFAULT fault;
  JudgeCtHeader(pHeader, &judged, &fault);
  if (nCode != CTHOST_OK) {
    const bool bHeader = nCode == CTHOST_ERR_BADFORMAT || nCode == CTHOST_ERR_UNSUPPORTED;
    return Fail(pHost, nCode, bHeader ? DescribeCtHeaderFault(pHeader, fault) : std::string());
  }
  // Only a filter other than ours opens a header its rules refuse.
  if (fault.nRule != CTRULE_NONE) {
    return Fail(pHost, CTHOST_ERR_BADFORMAT, DescribeCtHeaderFault(pHeader, fault));
  }
  FillInfo(file.get(), judged);
  const int64_t cbFile = file->info.cbFile;
  const int64_t cbExpected = file->info.cbExpected;
  if (cbFile >= 0 && cbFile < cbExpected && !pHost->bAllowTruncated) {
    return Fail(pHost, CTHOST_ERR_TRUNCATED, TruncationSentence(cbFile, cbExpected));
  }
  // Cut short and let through, or of unknown length: what is missing reads as no ink.
  if (pHost->bAllowTruncated) job.cbCompleteTo = cbExpected;
  pHost->file = std::move(file);
  return Succeed(pHost);
}

OPENFILE::~OPENFILE() {
  worker.reset();
  if (bFilterOpened) job.Run(FLTCMD_CLOSE);
}

extern "C" int CtHostOpenPath(CTHOST* pHost, const char* pszPath) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pszPath == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the path is null");
    CloseOpenFile(pHost);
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
    CloseOpenFile(pHost);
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
    CloseOpenFile(pHost);
    CTSOURCE* pSource = CreateStreamSource(*pStream);
    if (pSource == nullptr) return Fail(pHost, CTHOST_ERR_NOMEM_HOST);
    return OpenSource(pHost, pSource);
  });
}

extern "C" void CtHostCloseFile(CTHOST* pHost) {
  if (pHost != nullptr) CloseOpenFile(pHost);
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
  // Callers size their buffer by the public constant while the copy uses the internal one, so the
  // two must agree or the build stops.
  static_assert(CTHOST_HEADER_SIZE == CT_HEADER_SIZE);
  std::memcpy(pHeader, pHost->file->header, CT_HEADER_SIZE);
  return Succeed(pHost);
}
