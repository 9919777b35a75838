// Export through the filter: the caller's rows, top first, at depth 8 (grey
// levels, or indices into a grey palette), 24 (RGB) or 32 (CMYK ink), to the
// caller's write function or to a path.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cthost/host_state.h"
#include "files/staged_file.h"
#include "files/utf.h"

namespace {

// Grey or RGB rows through a CMYK profile make a CMYK file.
bool ConvertsColour(const CTHOST* pHost, const CTHOST_EXPORT& request) {
  // Depth 32 is already ink, so it goes to the filter unconverted even when a profile is loaded.
  return pHost->colour && pHost->colour->Managed() && request.nDepth != 32;
}

// Grey means that the first three bytes of an entry are equal: 10, 10, 10 passes and 10, 10, 11
// does not. The whole table is tested, including entries the image may not use.
bool IsGreyPalette(const uint8_t* pPalette) {
  for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
    const uint8_t* pEntry = pPalette + FLT_PALETTE_ENTRY_BYTES * i;
    if (pEntry[0] != pEntry[1] || pEntry[1] != pEntry[2]) return false;
  }
  return true;
}

// The checks before anything is written: CTHOST_OK or the failure, recorded.
int CheckExport(CTHOST* pHost, const CTHOST_EXPORT* pRequest, CTHOST_GETROWPROC pfnGetRow) {
  if (pRequest == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the export request is null");
  if (pfnGetRow == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the row function is null");
  const CTHOST_EXPORT& request = *pRequest;
  if (request.nDepth != 8 && request.nDepth != 24 && request.nDepth != 32) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT, "the depth " + std::to_string(request.nDepth) + " is not 8, 24 or 32");
  }
  // Also guards the division by nHeight further down.
  if (request.nWidth <= 0 || request.nHeight <= 0) {
    return Fail(pHost, CTHOST_ERR_ARGUMENT,
                "the size " + std::to_string(request.nWidth) + " x " + std::to_string(request.nHeight) +
                    " is not positive both ways");
  }
  // The filter addresses stored lines with 32-bit offsets: keep the file readable.
  const int64_t nPadded = int64_t{request.nWidth} + (request.nWidth & 1);
  // Stored lines have an even number of pixels, at one byte each for unconverted grey and four for
  // the rest. A width of 101 at depth 24 counts as 102 pixels, or 408 bytes.
  const int64_t cbLine = nPadded * (request.nDepth == 8 && !ConvertsColour(pHost, request) ? 1 : 4);
  // Dividing the limit avoids multiplying two large numbers. At 30000 x 30000 the limit is 71582
  // bytes a line: plain grey needs 30000 and passes, RGB needs 120000 and is refused.
  if (cbLine > (INT32_MAX - CT_HEADER_SIZE) / request.nHeight) {
    return Fail(pHost, CTHOST_ERR_UNSUPPORTED,
                "a CT file of " + std::to_string(request.nWidth) + " x " + std::to_string(request.nHeight) +
                    " pixels would pass 2 GiB");
  }
  // Zero passes, because RunExport reads it as a request for the default resolution.
  if (request.nXResolution < 0 || request.nYResolution < 0) {
    return Fail(pHost, CTHOST_ERR_RESOLUTION, "a resolution is negative");
  }
  return CTHOST_OK;
}

// Expects a request that CheckExport has passed. It fills one block, runs the export and then the
// close on it, and leaves the outcome recorded in the handle.
int RunExport(CTHOST* pHost, const CTHOST_EXPORT& request, CTHOST_GETROWPROC pfnGetRow,
              void* pRowUser, CTHOST_WRITEPROC pfnWrite, void* pWriteUser) {
  if (NeedFilter(pHost) != CTHOST_OK) return pHost->nError;
  // Held in a local because the block stores just a pointer into it, which must stay valid through
  // both Run calls.
  const std::u16string name = Utf16FromUtf8(request.pszName != nullptr ? request.pszName : "");
  BLOCKJOB job;
  job.pfnFilterEntry = pHost->pfnFilterEntry;
  job.pfnGetRow = pfnGetRow;
  job.pRowUser = pRowUser;
  job.pfnWrite = pfnWrite;
  job.pWriteUser = pWriteUser;
  PROGRESSMETER progress;
  progress.pfnProgress = pHost->pfnProgress;
  progress.pUser = pHost->pProgressUser;
  progress.nTotal = request.nHeight;
  job.pProgress = &progress;
  // Asks before any work is done, so an export can be cancelled before the filter is called.
  if (!progress.Advance(0)) return Fail(pHost, CTHOST_ERR_ABORTED);

  FLTCLIPDATA& block = job.block;
  block.nWidth = request.nWidth;
  block.nHeight = request.nHeight;
  block.nBitsPerPixel = request.nDepth;
  static_assert(CTHOST_DEFAULT_RESOLUTION == CT_DEFAULT_RESOLUTION);
  block.nXResolution = request.nXResolution > 0 ? request.nXResolution : CTHOST_DEFAULT_RESOLUTION;
  block.nYResolution = request.nYResolution > 0 ? request.nYResolution : CTHOST_DEFAULT_RESOLUTION;
  block.pszName = request.pszName != nullptr ? reinterpret_cast<const WCHAR*>(name.c_str()) : nullptr;
  if (ConvertsColour(pHost, request)) {
    std::string why;
    const int nCode = pHost->colour->Prepare(request.nDepth, 32, &why);
    if (nCode != CTHOST_OK) return Fail(pHost, nCode, why);
    // The filter is given ink on this path and does not see the palette, so the grey test has to
    // be made here.
    if (request.pPalette != nullptr && !IsGreyPalette(request.pPalette)) return Fail(pHost, CTHOST_ERR_PALETTE);
    job.hColour = pHost->colour->Transform(request.nDepth, 32);
    job.pCallerPalette = request.pPalette;
    // The caller's row needs its own buffer because the filter's holds ink: 1000 RGB pixels take
    // 3000 bytes here and 4000 there.
    job.callerRow.reset(new uint8_t[static_cast<size_t>(request.nWidth) * static_cast<size_t>(request.nDepth / 8)]);
    // From here the filter's depth differs from the caller's; GetRow converts between them row by
    // row.
    block.nBitsPerPixel = 32;
  } else if (request.nDepth == 8) {
    // The filter's close releases the palette with the C heap.
    uint8_t* pPalette = static_cast<uint8_t*>(std::calloc(FLT_PALETTE_ENTRIES, FLT_PALETTE_ENTRY_BYTES));
    if (pPalette == nullptr) return Fail(pHost, CTHOST_ERR_NOMEM_HOST);
    for (int i = 0; i < FLT_PALETTE_ENTRIES; ++i) {
      uint8_t* pEntry = pPalette + FLT_PALETTE_ENTRY_BYTES * i;
      if (request.pPalette != nullptr) {
        std::memcpy(pEntry, request.pPalette + FLT_PALETTE_ENTRY_BYTES * i, FLT_PALETTE_ENTRY_BYTES);
      } else {
        // With no palette given, a level stands for itself: entry 128 is filled with 128.
        std::memset(pEntry, i, FLT_PALETTE_ENTRY_BYTES);
      }
    }
    block.pPalette = pPalette;
    block.nPaletteEntries = FLT_PALETTE_ENTRIES;
  }
  int nCode = job.Run(FLTCMD_EXPORT);
  // Runs after a failed export too, since the close releases the palette. Its own result is
  // dropped so that nCode keeps the export's.
  job.Run(FLTCMD_CLOSE);
  // The one format fault of an export: a palette that is not grey, found
  // before anything is written.
  if (nCode == CTHOST_ERR_BADFORMAT && block.nBitsPerPixel == 8) nCode = CTHOST_ERR_PALETTE;
  return nCode == CTHOST_OK ? Succeed(pHost) : Fail(pHost, nCode);
}

// Lets a staged file serve as the write function. It can answer just yes or no, so the errno stays
// in the file object for CtHostExportPath to fetch.
int WriteToFile(void* pUser, const void* pBytes, int64_t cbBytes) {
  return static_cast<STAGEDFILE*>(pUser)->Write(pBytes, static_cast<size_t>(cbBytes)) ? 1 : 0;
}

}  // namespace

extern "C" int CtHostExportStream(CTHOST* pHost, const CTHOST_EXPORT* pRequest,
                                  CTHOST_GETROWPROC pfnGetRow, void* pRowUser,
                                  CTHOST_WRITEPROC pfnWrite, void* pWriteUser) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    // Must come first: it rejects a null request, which RunExport's argument dereferences below.
    if (CheckExport(pHost, pRequest, pfnGetRow) != CTHOST_OK) return pHost->nError;
    if (pfnWrite == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the write function is null");
    return RunExport(pHost, *pRequest, pfnGetRow, pRowUser, pfnWrite, pWriteUser);
  });
}

extern "C" int CtHostExportPath(CTHOST* pHost, const CTHOST_EXPORT* pRequest,
                                CTHOST_GETROWPROC pfnGetRow, void* pUser, const char* pszPath,
                                int bReplace) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    // The request and path are checked before Create, so a bad call leaves the disk alone.
    if (CheckExport(pHost, pRequest, pfnGetRow) != CTHOST_OK) return pHost->nError;
    if (pszPath == nullptr || *pszPath == 0) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the path is empty");
    STAGEDFILE output;
    int nErrno = output.Create(pszPath, bReplace != 0);
    if (nErrno == EEXIST) return Fail(pHost, CTHOST_ERR_EXISTS);
    if (nErrno != 0) {
      return Fail(pHost, CTHOST_ERR_WRITE, std::string("the output cannot be created: ") + std::strerror(nErrno));
    }
    // A failure leaves the temporary file to the output's destructor.
    if (RunExport(pHost, *pRequest, pfnGetRow, pUser, WriteToFile, &output) != CTHOST_OK) {
      // RunExport has recorded the general sentence for a write failure. When the file knows the
      // errno, the record is replaced with one that gives the system's reason.
      if (pHost->nError == CTHOST_ERR_WRITE && output.WriteErrno() != 0) {
        return Fail(pHost, CTHOST_ERR_WRITE,
                    std::string("the output cannot be written: ") + std::strerror(output.WriteErrno()));
      }
      return pHost->nError;
    }
    nErrno = output.Commit();
    // The path can come into existence while the rows are being written, so EEXIST is handled here
    // as well as after Create.
    if (nErrno == EEXIST) return Fail(pHost, CTHOST_ERR_EXISTS);
    if (nErrno != 0) {
      return Fail(pHost, CTHOST_ERR_WRITE, std::string("the output cannot be written: ") + std::strerror(nErrno));
    }
    // The success RunExport recorded covers the bytes written; the export counts as done once
    // Commit has succeeded.
    return Succeed(pHost);
  });
}
