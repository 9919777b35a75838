#include "plugins/gdk-pixbuf/piece_pipe.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <new>

struct PIECEPIPE {
  GMutex mutex;
  GCond roomMade;   // the writer waits on it
  GCond bytesCame;  // the reader waits on it
  uint8_t* pRing = nullptr;
  size_t cbCapacity = 0;
  // Under the mutex:
  size_t nReadIndex = 0;    // the ring's first unread byte
  size_t cbHeld = 0;        // bytes put and not yet read
  int64_t nPut = 0;         // bytes put in all
  int64_t nWanted = 0;      // the file offset the reader reads next (a seek may skip ahead)
  size_t cbWriterWants = 0;  // room the waiting writer waits for; 0 once woken or not waiting
  bool bReaderWaiting = false;  // until woken
  bool bEnded = false;
  bool bReaderStopped = false;
};

namespace {

// The file offset of the ring's first unread byte.
int64_t TakenOffset(const PIECEPIPE* pPipe) {
  return pPipe->nPut - static_cast<int64_t>(pPipe->cbHeld);
}

// Drops cbBytes unread bytes (read or skipped), waking the writer when that
// made the room it waits for. Under the mutex.
void ReleaseBytes(PIECEPIPE* pPipe, size_t cbBytes) {
  pPipe->nReadIndex = (pPipe->nReadIndex + cbBytes) % pPipe->cbCapacity;
  pPipe->cbHeld -= cbBytes;
  if (pPipe->cbWriterWants > 0 && pPipe->cbCapacity - pPipe->cbHeld >= pPipe->cbWriterWants) {
    pPipe->cbWriterWants = 0;  // one wake is enough: a signal is a system call
    g_cond_signal(&pPipe->roomMade);
  }
}

// Copies between the ring at nIndex and flat bytes, around the ring's end.
void CopyIntoRing(PIECEPIPE* pPipe, size_t nIndex, const uint8_t* pBytes, size_t cbBytes) {
  const size_t cbFirst = std::min(cbBytes, pPipe->cbCapacity - nIndex);
  std::memcpy(pPipe->pRing + nIndex, pBytes, cbFirst);
  std::memcpy(pPipe->pRing, pBytes + cbFirst, cbBytes - cbFirst);
}

void CopyOutOfRing(const PIECEPIPE* pPipe, size_t nIndex, uint8_t* pBytes, size_t cbBytes) {
  const size_t cbFirst = std::min(cbBytes, pPipe->cbCapacity - nIndex);
  std::memcpy(pBytes, pPipe->pRing + nIndex, cbFirst);
  std::memcpy(pBytes + cbFirst, pPipe->pRing, cbBytes - cbFirst);
}

int64_t ReadPipe(void* pUser, void* pBuffer, int64_t cbWanted) {
  PIECEPIPE* pPipe = static_cast<PIECEPIPE*>(pUser);
  if (cbWanted <= 0) return 0;
  g_mutex_lock(&pPipe->mutex);
  for (;;) {
    const int64_t cbSkipped = pPipe->nWanted - TakenOffset(pPipe);
    if (cbSkipped > 0) {
      ReleaseBytes(pPipe, static_cast<size_t>(std::min<int64_t>(cbSkipped, static_cast<int64_t>(pPipe->cbHeld))));
    }
    if (pPipe->nWanted == TakenOffset(pPipe) && pPipe->cbHeld > 0) break;
    if (pPipe->bEnded) {
      g_mutex_unlock(&pPipe->mutex);
      return 0;
    }
    pPipe->bReaderWaiting = true;
    g_cond_wait(&pPipe->bytesCame, &pPipe->mutex);
  }
  const size_t cbRead = static_cast<size_t>(std::min<int64_t>(cbWanted, static_cast<int64_t>(pPipe->cbHeld)));
  const size_t nIndex = pPipe->nReadIndex;
  g_mutex_unlock(&pPipe->mutex);
  // The writer fills only the free part of the ring: these bytes stay put.
  CopyOutOfRing(pPipe, nIndex, static_cast<uint8_t*>(pBuffer), cbRead);
  g_mutex_lock(&pPipe->mutex);
  ReleaseBytes(pPipe, cbRead);
  pPipe->nWanted += static_cast<int64_t>(cbRead);
  g_mutex_unlock(&pPipe->mutex);
  return static_cast<int64_t>(cbRead);
}

int SeekPipe(void* pUser, int64_t nOffset) {
  PIECEPIPE* pPipe = static_cast<PIECEPIPE*>(pUser);
  g_mutex_lock(&pPipe->mutex);
  const bool bForward = nOffset >= TakenOffset(pPipe);
  if (bForward) pPipe->nWanted = nOffset;
  g_mutex_unlock(&pPipe->mutex);
  return bForward ? 1 : 0;
}

int64_t SizeOfPipe(void* pUser) {
  PIECEPIPE* pPipe = static_cast<PIECEPIPE*>(pUser);
  g_mutex_lock(&pPipe->mutex);
  const int64_t cbSize = pPipe->bEnded ? pPipe->nPut : -1;
  g_mutex_unlock(&pPipe->mutex);
  return cbSize;
}

}  // namespace

PIECEPIPE* CreatePiecePipe(size_t cbCapacity) {
  if (cbCapacity == 0) return nullptr;
  uint8_t* pRing = static_cast<uint8_t*>(g_try_malloc(cbCapacity));
  PIECEPIPE* pPipe = pRing != nullptr ? new (std::nothrow) PIECEPIPE : nullptr;
  if (pPipe == nullptr) {
    g_free(pRing);
    return nullptr;
  }
  g_mutex_init(&pPipe->mutex);
  g_cond_init(&pPipe->roomMade);
  g_cond_init(&pPipe->bytesCame);
  pPipe->pRing = pRing;
  pPipe->cbCapacity = cbCapacity;
  return pPipe;
}

void FreePiecePipe(PIECEPIPE* pPipe) {
  if (pPipe == nullptr) return;
  g_mutex_clear(&pPipe->mutex);
  g_cond_clear(&pPipe->roomMade);
  g_cond_clear(&pPipe->bytesCame);
  g_free(pPipe->pRing);
  delete pPipe;
}

void PutPieceBytes(PIECEPIPE* pPipe, const uint8_t* pBytes, size_t cbBytes) {
  // When the bytes do not fit, waits for a quarter of the ring, so the two
  // sides take turns in large steps rather than waking each other for every
  // piece or line.
  const size_t cbStep = std::max<size_t>(1, pPipe->cbCapacity / 4);
  while (cbBytes > 0) {
    g_mutex_lock(&pPipe->mutex);
    while (!pPipe->bReaderStopped && pPipe->cbCapacity - pPipe->cbHeld < std::min(cbBytes, cbStep)) {
      pPipe->cbWriterWants = cbStep;
      g_cond_wait(&pPipe->roomMade, &pPipe->mutex);
    }
    if (pPipe->bReaderStopped) {
      g_mutex_unlock(&pPipe->mutex);
      return;
    }
    const size_t cbPut = std::min(cbBytes, pPipe->cbCapacity - pPipe->cbHeld);
    const size_t nIndex = (pPipe->nReadIndex + pPipe->cbHeld) % pPipe->cbCapacity;
    g_mutex_unlock(&pPipe->mutex);
    // The reader reads only the held part of the ring: this part is the writer's.
    CopyIntoRing(pPipe, nIndex, pBytes, cbPut);
    g_mutex_lock(&pPipe->mutex);
    pPipe->cbHeld += cbPut;
    pPipe->nPut += static_cast<int64_t>(cbPut);
    if (pPipe->bReaderWaiting) {
      pPipe->bReaderWaiting = false;
      g_cond_signal(&pPipe->bytesCame);
    }
    g_mutex_unlock(&pPipe->mutex);
    pBytes += cbPut;
    cbBytes -= cbPut;
  }
}

void EndPiecePipe(PIECEPIPE* pPipe) {
  g_mutex_lock(&pPipe->mutex);
  pPipe->bEnded = true;
  g_cond_signal(&pPipe->bytesCame);
  g_mutex_unlock(&pPipe->mutex);
}

CTHOST_STREAM PiecePipeStream(PIECEPIPE* pPipe) {
  return CTHOST_STREAM{pPipe, ReadPipe, SeekPipe, SizeOfPipe};
}

void StopReadingPiecePipe(PIECEPIPE* pPipe) {
  g_mutex_lock(&pPipe->mutex);
  pPipe->bReaderStopped = true;
  g_cond_signal(&pPipe->roomMade);
  g_mutex_unlock(&pPipe->mutex);
}
