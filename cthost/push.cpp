// A file pushed in pieces: held until its header is in, then opened; an
// import of a file stored by rows then runs on a thread of its own as the
// pieces come, reading them through a pipe, its rows (averaged, when asked)
// queued or written into the caller's buffer and told to the caller's row
// function on the caller's thread, inside its pushes. Imports that read
// bytes more than once (files stored by columns, rows from the top of a file
// stored bottom first) wait until every byte is held.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "cthost/import_reduced.h"
#include "cthost/import_run.h"
#include "cthost/map_ahead.h"
#include "cthost/source_push.h"

namespace {

constexpr size_t kRingBytes = size_t{4} << 20;   // the file's bytes in flight to the import
constexpr size_t kQueueBytes = size_t{2} << 20;  // its rows on their way back
constexpr int32_t kQueueRowsAtLeast = 4;
constexpr int32_t kBufferQueueRows = 1 << 16;   // row numbers alone, into the caller's buffer
constexpr size_t kMappedAhead = size_t{4} << 20;  // of the caller's buffer, ahead of the import
constexpr size_t kMapStep = size_t{1} << 20;
constexpr size_t kHeaderBytes = CT_HEADER_SIZE;

// The import's rows into the pipe's queue (or the caller's buffer), on the
// import's thread: converted straight into it, or copied from the averaging.
class PIPEROWSINK final : public ROWSINK {
 public:
  PIPEROWSINK(PUSHPIPE* pPipe, size_t cbRow) : m_pPipe(pPipe), m_cbRow(cbRow) {}
  uint8_t* RowTarget(int32_t nRow) override { return m_pPipe->NextRowSlot(nRow); }
  bool TakeRow(int32_t nRow, const uint8_t* pPixels) override {
    uint8_t* pSlot = m_pPipe->NextRowSlot(nRow);
    if (pSlot != nullptr) std::memcpy(pSlot, pPixels, m_cbRow);
    return pSlot != nullptr;
  }

 private:
  PUSHPIPE* m_pPipe;
  size_t m_cbRow;
};

class PUSHWORKER final : public FILEWORKER {
 public:
  PUSHWORKER(PUSHPIPE* pPipe, size_t cbRow) : sink(pPipe, cbRow), averaging(&sink), m_pPipe(pPipe) {}
  ~PUSHWORKER() override {
    m_pPipe->Cancel();  // nothing when it has ended
    if (thread.joinable()) thread.join();
  }
  PIPEROWSINK sink;
  AVERAGINGSINK averaging;  // before the sink, for an averaged import
  std::thread thread;

 private:
  PUSHPIPE* m_pPipe;
};

PUSHSOURCE* FindPush(CTHOST* pHost) {
  CTSOURCE* pSource = pHost->file ? pHost->file->source.get() : pHost->pendingPush.get();
  return dynamic_cast<PUSHSOURCE*>(pSource);
}

// Every failure of a push sticks: recorded with the handle's sentence.
int Stick(CTHOST* pHost, PUSHSOURCE* pPush, int nCode) {
  if (nCode == CTHOST_OK || nCode == CTHOST_PUSH_MORE) return nCode;
  pPush->stage = PUSHSTAGE::FAILED;
  pPush->nFailure = nCode;
  pPush->failure = pHost->message;
  return nCode;
}

int NeedMore(CTHOST* pHost) {
  Succeed(pHost);
  return CTHOST_PUSH_MORE;
}

int Repeat(CTHOST* pHost, const PUSHSOURCE* pPush) { return Fail(pHost, pPush->nFailure, pPush->failure); }

int FailTruncated(CTHOST* pHost, PUSHSOURCE* pPush) {
  Fail(pHost, CTHOST_ERR_TRUNCATED, TruncationSentence(pPush->nPushed, pPush->cbLimit));
  return Stick(pHost, pPush, CTHOST_ERR_TRUNCATED);
}

// The header is in (or no more comes): the filter's open. A failed open
// leaves a pending push that repeats the failure.
int OpenPushed(CTHOST* pHost) {
  PUSHSOURCE* pPush = static_cast<PUSHSOURCE*>(pHost->pendingPush.release());
  const bool bEnded = pPush->bEnded;
  if (OpenSource(pHost, pPush) != CTHOST_OK) {
    const int nCode = pHost->nError;
    PUSHSOURCE* pFailed = new PUSHSOURCE;
    pHost->pendingPush.reset(pFailed);
    pFailed->bEnded = bEnded;
    return Stick(pHost, pFailed, nCode);
  }
  pPush->cbLimit = pHost->file->info.cbExpected;
  pPush->stage = PUSHSTAGE::OPEN;
  return Succeed(pHost);
}

// Every byte is held: the filter reads them in place, as the caller's memory.
void ShareHeld(CTHOST* pHost, PUSHSOURCE* pPush) {
  BLOCKJOB& job = pHost->file->job;
  job.pHeld = pPush->HeldBytes(&job.cbHeld);
}

// A held import's row into the caller's buffer, then told, in the order a
// piped import tells them.
int PutIntoBuffer(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  const PUSHSOURCE* pPush = static_cast<const PUSHSOURCE*>(pUser);
  uint8_t* pRow = pPush->pBuffer + nRow * pPush->cbStride;
  std::memcpy(pRow, pPixels, pPush->plan.cbRow);
  return pPush->pfnRow == nullptr || pPush->pfnRow(pPush->pRowUser, nRow, pRow, nWidth) != 0;
}

int RunHeldImport(CTHOST* pHost, PUSHSOURCE* pPush) {
  if (static_cast<int64_t>(pPush->held.size()) < pPush->cbLimit && !pHost->bAllowTruncated) {
    return FailTruncated(pHost, pPush);
  }
  ShareHeld(pHost, pPush);
  const int nCode = pPush->pBuffer == nullptr
                        ? CtHostImport(pHost, &pPush->request, pPush->pfnRow, pPush->pRowUser)
                        : CtHostImport(pHost, &pPush->request, PutIntoBuffer, pPush);
  if (nCode == CTHOST_OK) pPush->stage = PUSHSTAGE::DONE;
  return Stick(pHost, pPush, nCode);
}

// The queued rows to the caller: CTHOST_OK, or why the caller stopped.
int DeliverRows(PUSHSOURCE* pPush) {
  PUSHPIPE& pipe = *pPush->pipe;
  const int32_t nRows = pipe.QueuedRows();
  for (int32_t i = 0; i < nRows; ++i) {
    int32_t nRow = 0;
    const uint8_t* pPixels = pipe.QueuedRow(i, &nRow);
    if (pPush->nRowsDelivered++ == 0) pPush->bFromBottom = pPush->plan.nHeight > 1 && nRow == pPush->plan.nHeight - 1;
    if (pPush->pfnRow != nullptr && pPush->pfnRow(pPush->pRowUser, nRow, pPixels, pPush->plan.nWidth) == 0) {
      return CTHOST_ERR_STOPPED;
    }
    if (!pPush->progress.Advance(1)) return CTHOST_ERR_ABORTED;
  }
  pipe.DropRows(nRows);
  return CTHOST_OK;
}

// The caller's buffer a few MiB ahead of the rows delivered, from the end
// they come from, a MiB or more at a time.
void MapBufferAhead(PUSHSOURCE* pPush) {
  const IMPORTPLAN& plan = pPush->plan;
  if (pPush->pBuffer == nullptr || pPush->nRowsDelivered == 0) return;  // which end is not known yet
  const size_t cbRowStep = static_cast<size_t>(pPush->cbStride < 0 ? -pPush->cbStride : pPush->cbStride);
  const int32_t nAhead = static_cast<int32_t>(std::min<size_t>(kMappedAhead / std::max<size_t>(cbRowStep, 1) + 1, INT32_MAX));
  const int32_t nDone = pPush->nRowsDelivered;
  const int32_t nTarget = nDone < plan.nHeight - nAhead ? nDone + nAhead : plan.nHeight;
  const int32_t nFrom = std::max(pPush->nRowsMapped, nDone);
  if (nTarget <= nFrom || (static_cast<size_t>(nTarget - nFrom) * cbRowStep < kMapStep && nTarget < plan.nHeight)) {
    return;
  }
  // Rows [nFrom, nTarget) as they are counted, from the top or the bottom.
  const int32_t nFirst = pPush->bFromBottom ? plan.nHeight - nTarget : nFrom;
  const int32_t nLast = nFirst + (nTarget - nFrom) - 1;
  uint8_t* pLow = pPush->pBuffer + (pPush->cbStride < 0 ? nLast : nFirst) * pPush->cbStride;
  MapForWriting(pLow, static_cast<size_t>(nTarget - nFrom - 1) * cbRowStep + plan.cbRow);
  pPush->nRowsMapped = nTarget;
}

// The import's thread is done (or is to stop): joined, the pipe freed.
int EndPiped(CTHOST* pHost, PUSHSOURCE* pPush, int nCode) {
  pHost->file->worker.reset();
  pPush->pipe.reset();
  if (nCode == CTHOST_OK) {
    pPush->stage = PUSHSTAGE::DONE;
    return Succeed(pHost);
  }
  if (nCode == CTHOST_ERR_TRUNCATED) return FailTruncated(pHost, pPush);
  Fail(pHost, nCode);
  return Stick(pHost, pPush, nCode);
}

// The file's next bytes into the pipe, rows handed on meanwhile. Once the
// file's last byte (or its end) is in, waits for the import's end.
int PipeBytes(CTHOST* pHost, PUSHSOURCE* pPush, const uint8_t* pBytes, size_t cbBytes) {
  PUSHPIPE& pipe = *pPush->pipe;
  const bool bAllIn = pPush->bEnded || pPush->nPushed >= pPush->cbLimit;
  for (;;) {
    const size_t cbPut = pipe.PutBytes(pBytes, cbBytes);
    pBytes += cbPut;
    cbBytes -= cbPut;
    if (cbBytes == 0 && bAllIn) pipe.EndBytes();
    int nImported = CTHOST_OK;
    const bool bImportEnded = pipe.ImportEnded(&nImported);
    const int nDelivered = DeliverRows(pPush);  // after the end, every row is queued
    if (nDelivered != CTHOST_OK) return EndPiped(pHost, pPush, nDelivered);
    if (bImportEnded) return EndPiped(pHost, pPush, nImported);
    MapBufferAhead(pPush);
    if (cbBytes == 0 && !bAllIn) return NeedMore(pHost);
    pipe.WaitForImport(cbBytes);
  }
}

// A forward import on a thread of its own, fed what is held so far. False
// when it cannot start: the import then waits for every byte instead.
bool StartPiped(CTHOST* pHost, PUSHSOURCE* pPush) {
  OPENFILE* pFile = pHost->file.get();
  const IMPORTPLAN& plan = pPush->plan;
  const int64_t cbLines = pPush->cbLimit - CT_HEADER_SIZE;
  const size_t cbRing = static_cast<size_t>(std::clamp<int64_t>(cbLines, 1, static_cast<int64_t>(kRingBytes)));
  const size_t nQueueRows = pPush->pBuffer != nullptr
                                ? kBufferQueueRows
                                : std::max<size_t>(kQueueBytes / std::max<size_t>(plan.cbRow, 1), kQueueRowsAtLeast);
  std::unique_ptr<PUSHPIPE> pipe(new (std::nothrow) PUSHPIPE);
  if (pipe == nullptr || !pipe->Create(cbRing, CT_HEADER_SIZE, plan.cbRow,
                                       static_cast<int32_t>(std::min<size_t>(nQueueRows, static_cast<size_t>(plan.nHeight))),
                                       pPush->pBuffer, pPush->cbStride)) {
    return false;
  }
  std::unique_ptr<PUSHWORKER> worker(new (std::nothrow) PUSHWORKER(pipe.get(), plan.cbRow));
  if (worker == nullptr) return false;
  // Averaged, the filter's import is the whole image in the file's order.
  const bool bAveraged = WantsAveragedReduce(pHost, plan);
  const IMPORTPLAN source = bAveraged ? PlanAveragedSource(pFile->info, plan) : plan;
  if (bAveraged && !worker->averaging.Start(source, plan)) return false;
  ROWSINK* pSink = bAveraged ? static_cast<ROWSINK*>(&worker->averaging) : &worker->sink;
  PUSHPIPE* pPipe = pipe.get();
  pPush->pipe = std::move(pipe);
  pPush->bReadForward = true;
  try {
    worker->thread = std::thread([pFile, pPipe, pSink, source] {
      const int nCode = RunFilterImport(pFile, source, source.bScaled ? nullptr : &source.rcRegion, pSink,
                                        ROWORDER::EITHER, nullptr);
      pPipe->EndImport(nCode);
    });
  } catch (const std::system_error&) {
    worker.reset();
    pPush->pipe.reset();
    pPush->bReadForward = false;
    return false;
  }
  pFile->worker = std::move(worker);
  return true;
}

}  // namespace

extern "C" int CtHostOpenPush(CTHOST* pHost) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    CloseOpenFile(pHost);
    if (NeedFilter(pHost) != CTHOST_OK) return pHost->nError;
    pHost->pendingPush.reset(new PUSHSOURCE);
    return Succeed(pHost);
  });
}

extern "C" int CtHostPushBytes(CTHOST* pHost, const void* pBytes, size_t cbBytes) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    PUSHSOURCE* pPush = FindPush(pHost);
    if (pPush == nullptr) return Fail(pHost, CTHOST_ERR_STATE, "no pushed file is open");
    if (pPush->stage == PUSHSTAGE::FAILED) return Repeat(pHost, pPush);
    if (pPush->bEnded) return Fail(pHost, CTHOST_ERR_STATE, "the pushed file has ended: no more bytes can come");
    if (pBytes == nullptr && cbBytes != 0) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the bytes are null");
    const uint8_t* p = static_cast<const uint8_t*>(pBytes);
    if (static_cast<uint64_t>(cbBytes) > static_cast<uint64_t>(INT64_MAX) ||
        __builtin_add_overflow(pPush->nPushed, static_cast<int64_t>(cbBytes), &pPush->nPushed)) {
      return Fail(pHost, CTHOST_ERR_ARGUMENT, "more bytes are pushed than a file can hold");
    }
    if (pPush->stage == PUSHSTAGE::HEADER) {
      const size_t cbHeader = std::min(cbBytes, kHeaderBytes - pPush->held.size());
      pPush->Hold(p, cbHeader);
      if (pPush->held.size() < kHeaderBytes) return NeedMore(pHost);
      if (OpenPushed(pHost) != CTHOST_OK) return pHost->nError;
      pPush = FindPush(pHost);
      pPush->Hold(p + cbHeader, pPush->FileBytesOf(cbBytes - cbHeader));
      if (pPush->HoldsAll()) ShareHeld(pHost, pPush);
      return Succeed(pHost);
    }
    const size_t cbFile = pPush->FileBytesOf(cbBytes);
    switch (pPush->stage) {
      case PUSHSTAGE::OPEN:
        pPush->Hold(p, cbFile);
        if (pPush->HoldsAll()) ShareHeld(pHost, pPush);
        return Succeed(pHost);
      case PUSHSTAGE::HELD:
        pPush->Hold(p, cbFile);
        return pPush->HoldsAll() ? RunHeldImport(pHost, pPush) : NeedMore(pHost);
      case PUSHSTAGE::PIPED:
        return PipeBytes(pHost, pPush, p, cbFile);
      default:  // DONE: the rest is not the image's
        return Succeed(pHost);
    }
  });
}

namespace {

// The import of the pushed file to the row function or into the buffer.
int StartPushImport(CTHOST* pHost, const CTHOST_IMPORT* pRequest, CTHOST_ROWPROC pfnRow, void* pUser,
                    uint8_t* pBuffer, ptrdiff_t cbStride) {
  PUSHSOURCE* pPush = FindPush(pHost);
  if (pPush == nullptr) return Fail(pHost, CTHOST_ERR_STATE, "no pushed file is open");
  if (pPush->stage == PUSHSTAGE::FAILED) return Repeat(pHost, pPush);
  if (pPush->stage == PUSHSTAGE::HEADER) {
    return Fail(pHost, CTHOST_ERR_STATE, "the pushed file's header has not all come");
  }
  if (pPush->stage != PUSHSTAGE::OPEN) {
    return Fail(pHost, CTHOST_ERR_STATE, "the pushed file has been imported already");
  }
  IMPORTPLAN plan;
  if (PlanImport(pHost, pRequest, &plan) != CTHOST_OK) return pHost->nError;
  if (pBuffer != nullptr) {
    const size_t cbStrideSize = cbStride < 0 ? static_cast<size_t>(-(cbStride + 1)) + 1 : static_cast<size_t>(cbStride);
    if (cbStrideSize < plan.cbRow) {
      return Fail(pHost, CTHOST_ERR_ARGUMENT,
                  "the stride of " + std::to_string(cbStride) + " bytes is less than a row's " +
                      std::to_string(plan.cbRow));
    }
  }
  pPush->plan = plan;
  pPush->request = *pRequest;
  pPush->pfnRow = pfnRow;
  pPush->pRowUser = pUser;
  pPush->pBuffer = pBuffer;
  pPush->cbStride = cbStride;
  // Read forward once: stored by rows, in the filter's own order.
  const bool bByColumns = (pHost->file->info.nScanDirection & CTSCAN_TRANSPOSED) != 0;
  const bool bBanded = plan.bTopFirst && !plan.bFilterTopFirst && plan.nHeight > 1;
  if (bByColumns || bBanded || pPush->HoldsAll() ||
      !StartPiped(pHost, pPush)) {
    pPush->stage = PUSHSTAGE::HELD;
    return pPush->HoldsAll() ? RunHeldImport(pHost, pPush) : NeedMore(pHost);
  }
  pPush->stage = PUSHSTAGE::PIPED;
  pPush->progress = PROGRESSMETER{};
  pPush->progress.pfnProgress = pHost->pfnProgress;
  pPush->progress.pUser = pHost->pProgressUser;
  pPush->progress.nTotal = plan.nHeight;
  if (!pPush->progress.Advance(0)) return EndPiped(pHost, pPush, CTHOST_ERR_ABORTED);
  // What came before the import, past the header, goes first; then it is let go.
  std::vector<uint8_t> held = std::move(pPush->held);
  pPush->held = std::vector<uint8_t>();
  const size_t cbBefore = held.size() - kHeaderBytes;
  return PipeBytes(pHost, pPush, held.data() + kHeaderBytes, cbBefore);
}

}  // namespace

extern "C" int CtHostImportPush(CTHOST* pHost, const CTHOST_IMPORT* pRequest, CTHOST_ROWPROC pfnRow,
                                void* pUser) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pfnRow == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the row function is null");
    return StartPushImport(pHost, pRequest, pfnRow, pUser, nullptr, 0);
  });
}

extern "C" int CtHostImportPushToBuffer(CTHOST* pHost, const CTHOST_IMPORT* pRequest, void* pBuffer,
                                        ptrdiff_t cbStride, CTHOST_ROWPROC pfnRow, void* pUser) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (pBuffer == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the buffer is null");
    return StartPushImport(pHost, pRequest, pfnRow, pUser, static_cast<uint8_t*>(pBuffer), cbStride);
  });
}

extern "C" int CtHostPushEnd(CTHOST* pHost) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    PUSHSOURCE* pPush = FindPush(pHost);
    if (pPush == nullptr) return Fail(pHost, CTHOST_ERR_STATE, "no pushed file is open");
    if (pPush->stage == PUSHSTAGE::FAILED) return Repeat(pHost, pPush);
    pPush->bEnded = true;
    if (pHost->file) pHost->file->info.cbFile = pPush->nPushed;
    switch (pPush->stage) {
      case PUSHSTAGE::HEADER:
        return OpenPushed(pHost);  // fails: shorter than a header
      case PUSHSTAGE::OPEN:
        if (static_cast<int64_t>(pPush->held.size()) < pPush->cbLimit && !pHost->bAllowTruncated) {
          return FailTruncated(pHost, pPush);
        }
        ShareHeld(pHost, pPush);
        return Succeed(pHost);
      case PUSHSTAGE::HELD:
        return RunHeldImport(pHost, pPush);
      case PUSHSTAGE::PIPED:
        return PipeBytes(pHost, pPush, nullptr, 0);
      default:
        return Succeed(pHost);
    }
  });
}
