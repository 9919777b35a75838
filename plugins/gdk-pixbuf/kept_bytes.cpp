#include "plugins/gdk-pixbuf/kept_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/gdk-pixbuf/ct_loader.h"

namespace {

// Past this many separate reads (a file stored by columns, scaled large) the
// bookkeeping costs more than the bytes: keep the whole file.
constexpr size_t kMaxRanges = size_t{1} << 20;

struct RANGE {
  int64_t nBegin = 0;  // file offsets, end exclusive
  int64_t nEnd = 0;
  // Meaningful only once MergeRanges has set it; the recorder leaves it 0.
  size_t nStored = 0;  // where its bytes start in the store
};

// The planning stream: the header's bytes, zeros after them, every read noted.
struct RECORDER {
  const uint8_t* pHeader = nullptr;
  size_t cbHeader = 0;
  int64_t cbFile = 0;
  int64_t nPosition = 0;
  std::vector<RANGE>* pReads = nullptr;
};

int64_t ReadRecorded(void* pUser, void* pBuffer, int64_t cbWanted) {
  RECORDER* pRecorder = static_cast<RECORDER*>(pUser);
  // With 100 bytes in the file and the position at 90, a request for 64 gives 10. At the end it
  // gives 0, which is not noted, so no range is empty.
  const int64_t cbRead = std::clamp<int64_t>(pRecorder->cbFile - pRecorder->nPosition, 0, cbWanted);
  if (cbRead == 0) {
    return 0;
  }
  if (pRecorder->pReads->size() >= kMaxRanges) {
    return -1;  // ends the plan
  }
  // The host library calls this through a function pointer, so a failed allocation becomes a
  // failed read instead of an exception passing through its frames.
  try {
    pRecorder->pReads->push_back(RANGE{pRecorder->nPosition, pRecorder->nPosition + cbRead, 0});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
  std::memset(pOut, 0, static_cast<size_t>(cbRead));
  // A read may straddle the header's end: 100 bytes from 2000 with a 2048-byte header get 48 real
  // bytes, then 52 zeros.
  if (pRecorder->nPosition < static_cast<int64_t>(pRecorder->cbHeader)) {
    const size_t nFrom = static_cast<size_t>(pRecorder->nPosition);
    std::memcpy(pOut, pRecorder->pHeader + nFrom,
                std::min(static_cast<size_t>(cbRead), pRecorder->cbHeader - nFrom));
  }
  pRecorder->nPosition += cbRead;
  return cbRead;
}

// Seek and size of both streams, each a file of cbFile bytes read at nPosition.
template <typename STREAM>
int SeekWithin(void* pUser, int64_t nOffset) {
  STREAM* pStream = static_cast<STREAM*>(pUser);
  // The end itself is a valid position; a read there returns 0.
  if (nOffset < 0 || nOffset > pStream->cbFile) {
    return 0;
  }
  pStream->nPosition = nOffset;
  return 1;
}

template <typename STREAM>
int64_t SizeOf(void* pUser) {
  return static_cast<STREAM*>(pUser)->cbFile;
}

// Sorted, with overlapping and touching reads made one; the bytes they span.
int64_t MergeRanges(std::vector<RANGE>* pRanges) {
  // Merges in place: nMerged never gets ahead of the range being read. Reads 0-100, 50-120,
  // 120-130 and 200-210 become 0-130 and 200-210, stored at 0 and 130, 140 bytes in all.
  std::sort(pRanges->begin(), pRanges->end(),
            [](const RANGE& a, const RANGE& b) { return a.nBegin < b.nBegin; });
  size_t nMerged = 0;
  for (const RANGE& range : *pRanges) {
    if (nMerged > 0 && range.nBegin <= (*pRanges)[nMerged - 1].nEnd) {
      RANGE& last = (*pRanges)[nMerged - 1];
      // The maximum matters when a read lies wholly inside an earlier, longer one.
      last.nEnd = std::max(last.nEnd, range.nEnd);
    } else {
      (*pRanges)[nMerged++] = range;
    }
  }
  pRanges->resize(nMerged);
  int64_t cbKept = 0;
  for (RANGE& range : *pRanges) {
    range.nStored = static_cast<size_t>(cbKept);
    cbKept += range.nEnd - range.nBegin;
  }
  return cbKept;
}

// The replaying stream: the kept bytes of a file of which cbFile bytes came.
struct REPLAY {
  KEPTBYTES* pKept = nullptr;
  int64_t cbFile = 0;
  int64_t nPosition = 0;
};

}  // namespace

struct KEPTBYTES {
  std::vector<RANGE> ranges;
  uint8_t* pStore = nullptr;
  size_t nNextRange = 0;  // the first range the pieces have not yet passed
  REPLAY replay;
};

KEPTBYTES* PlanKeptBytes(CTHOST* pHost, const uint8_t* pHeader, size_t cbHeader, int64_t cbFile,
                         int32_t nWidth, int32_t nHeight) {
  KEPTBYTES* pKept = new (std::nothrow) KEPTBYTES;
  if (pKept == nullptr) {
    return nullptr;
  }
  RECORDER recorder;
  recorder.pHeader = pHeader;
  recorder.cbHeader = cbHeader;
  recorder.cbFile = cbFile;
  recorder.pReads = &pKept->ranges;
  CTHOST_STREAM stream{&recorder, ReadRecorded, SeekWithin<RECORDER>, SizeOf<RECORDER>};
  bool bPlanned = false;
  if (CtHostOpenStream(pHost, &stream) == CTHOST_OK) {
    // The pixels are thrown away, as only the reads count. No error is passed out, because a
    // failed plan just means the caller keeps everything.
    GdkPixbuf* pPixbuf = ImportCtPixbuf(pHost, nWidth, nHeight, nullptr);
    bPlanned = pPixbuf != nullptr;
    if (pPixbuf != nullptr) g_object_unref(pPixbuf);
  }
  // The stream and its recorder are locals, so the file is closed before they go.
  CtHostCloseFile(pHost);
  if (bPlanned) {
    const int64_t cbKept = MergeRanges(&pKept->ranges);
    // The store is allocated last, only for a plan worth having: of a 101-byte file, at most 50
    // bytes.
    bPlanned = cbKept > 0 && cbKept <= cbFile / 2 &&
               (pKept->pStore = static_cast<uint8_t*>(g_try_malloc0(static_cast<size_t>(cbKept)))) != nullptr;
  }
  if (!bPlanned) {
    FreeKeptBytes(pKept);
    return nullptr;
  }
  return pKept;
}

void KeepBytes(KEPTBYTES* pKept, int64_t nOffset, const uint8_t* pBytes, size_t cbBytes) {
  const int64_t nEnd = nOffset + static_cast<int64_t>(cbBytes);
  std::vector<RANGE>& ranges = pKept->ranges;
  for (size_t i = pKept->nNextRange; i < ranges.size() && ranges[i].nBegin < nEnd; ++i) {
    const int64_t nFrom = std::max(ranges[i].nBegin, nOffset);
    const int64_t nTo = std::min(ranges[i].nEnd, nEnd);
    if (nFrom < nTo) {
      // For a range 100-300 stored at 40 and a piece covering 250-400, 50 bytes go from the
      // piece's start to store offset 190.
      std::memcpy(pKept->pStore + ranges[i].nStored + (nFrom - ranges[i].nBegin),
                  pBytes + (nFrom - nOffset), static_cast<size_t>(nTo - nFrom));
    }
    // A range that runs past this piece stays current, so the next piece can complete it. Finished
    // ranges are not visited again, which is why pieces must come in order.
    if (ranges[i].nEnd <= nEnd) {
      pKept->nNextRange = i + 1;
    }
  }
}

namespace {

int64_t ReadKept(void* pUser, void* pBuffer, int64_t cbWanted) {
  REPLAY* pReplay = static_cast<REPLAY*>(pUser);
  const std::vector<RANGE>& ranges = pReplay->pKept->ranges;
  const int64_t nPosition = pReplay->nPosition;
  if (nPosition >= pReplay->cbFile || cbWanted <= 0) {
    return 0;
  }
  // Finds the first range starting after the position; as ranges are disjoint, only the one before
  // it can hold the position.
  auto pAfter = std::upper_bound(ranges.begin(), ranges.end(), nPosition,
                                 [](int64_t n, const RANGE& range) { return n < range.nBegin; });
  if (pAfter == ranges.begin() || (pAfter - 1)->nEnd <= nPosition) {
    return -1;  // a read the plan did not foresee
  }
  const RANGE& range = *(pAfter - 1);
  // Each planned read lies inside one merged range, so it is cut short here only when the file
  // itself ended early.
  const int64_t cbRead = std::min({cbWanted, range.nEnd - nPosition, pReplay->cbFile - nPosition});
  std::memcpy(pBuffer, pReplay->pKept->pStore + range.nStored + (nPosition - range.nBegin),
              static_cast<size_t>(cbRead));
  pReplay->nPosition += cbRead;
  return cbRead;
}

}  // namespace

CTHOST_STREAM KeptBytesStream(KEPTBYTES* pKept, int64_t cbSeen) {
  // The stream points at this member, so a second call rewinds and resizes any stream handed out
  // before.
  pKept->replay = REPLAY{pKept, cbSeen, 0};
  return CTHOST_STREAM{&pKept->replay, ReadKept, SeekWithin<REPLAY>, SizeOf<REPLAY>};
}

void FreeKeptBytes(KEPTBYTES* pKept) {
  if (pKept != nullptr) {
    g_free(pKept->pStore);
    delete pKept;
  }
}
