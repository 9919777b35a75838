/*
 * Passes bytes to an import thread and finished rows back through two circular buffers, with one
 * thread on each side, once Create has succeeded. A single mutex guards the counters; bytes and
 * pixels are moved outside it, since each side touches only the part the counters leave to it. The
 * caller's side puts bytes, drops rows it has used and waits; the import reads forward, fills
 * slots and closes with EndImport. A side about to sleep records what it needs, and the other
 * tests that record before waking it.
 */
#include "cthost/push_pipe.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// At least 1, where 3 / 4 would give 0: as a recorded need, 0 means waiting for rows or queue
// room, not bytes.
size_t Quarter(size_t n) { return std::max<size_t>(n / 4, 1); }

}  // namespace

bool PUSHPIPE::Create(size_t cbRing, int64_t nStart, size_t cbRow, int32_t nQueueRows, uint8_t* pTarget,
                      ptrdiff_t cbStride) {
  size_t cbQueue = 0;
  // Both sizes later divide in a modulo, so neither may be 0. With a target the queue holds no
  // pixels, so its product is 0 and one byte is allocated.
  if (cbRing == 0 || nQueueRows <= 0 ||
      __builtin_mul_overflow(pTarget != nullptr ? 0 : cbRow, static_cast<size_t>(nQueueRows), &cbQueue)) {
    return false;
  }
  m_pTarget = pTarget;
  m_cbStride = cbStride;
  m_ring.reset(new (std::nothrow) uint8_t[cbRing]);
  m_queue.reset(new (std::nothrow) uint8_t[cbQueue > 0 ? cbQueue : 1]);
  m_queueRowNumbers.reset(new (std::nothrow) int32_t[static_cast<size_t>(nQueueRows)]);
  if (m_ring == nullptr || m_queue == nullptr || m_queueRowNumbers == nullptr) return false;
  m_cbRing = cbRing;
  m_nRingStart = nStart;
  m_cbRow = cbRow;
  m_nQueueRows = nQueueRows;
  return true;
}

bool PUSHPIPE::CallerCanGo() const {
  if (m_bImportEnded) return true;
  if (m_cbCallerRoom > 0 && m_cbRing - m_cbInRing >= m_cbCallerRoom) return true;
  const size_t nRowsDue = m_cbCallerRoom > 0 ? Quarter(static_cast<size_t>(m_nQueueRows)) : 1;
  return static_cast<size_t>(m_nQueued) >= nRowsDue;
}

bool PUSHPIPE::ImportCanRead() const {
  return m_bCancelled || m_bBytesEnded || m_cbInRing >= m_cbImportBytes;
}

void PUSHPIPE::WakeCallerIfDue() {
  if (m_bCallerWaits && CallerCanGo()) m_callerWake.notify_one();
}

void PUSHPIPE::WakeImportIfDue() {
  if (!m_bImportWaits) return;
  // Two kinds of wait share one flag, and m_cbImportBytes tells them apart. For a full queue of 64
  // rows the wake comes at 16 free slots, though the wait in NextRowSlot would pass at one.
  const bool bDue = m_cbImportBytes > 0
                        ? ImportCanRead()
                        : m_bCancelled || static_cast<size_t>(m_nQueueRows - m_nQueued) >=
                                              Quarter(static_cast<size_t>(m_nQueueRows));
  if (bDue) m_importWake.notify_one();
}

size_t PUSHPIPE::PutBytes(const uint8_t* pBytes, size_t cbBytes) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The full count is returned though nothing is stored, so a caller looping until all is taken
  // still finishes.
  if (m_bImportEnded || m_bCancelled) return cbBytes;  // nobody reads them
  const size_t cbTaken = std::min(cbBytes, m_cbRing - m_cbInRing);
  // The tail stays right while the lock is off: a Read meanwhile moves the head forward by as much
  // as it lowers the count. With a ring of 10, head 7 and 5 bytes held, it is 2.
  const size_t nTail = (m_nRingHead + m_cbInRing) % m_cbRing;
  // Copied unlocked: the free part of the ring is this side's alone.
  lock.unlock();
  const size_t cbFirst = std::min(cbTaken, m_cbRing - nTail);
  if (cbFirst > 0) std::memcpy(m_ring.get() + nTail, pBytes, cbFirst);
  if (cbTaken > cbFirst) std::memcpy(m_ring.get(), pBytes + cbFirst, cbTaken - cbFirst);
  lock.lock();
  m_cbInRing += cbTaken;
  WakeImportIfDue();
  return cbTaken;
}

void PUSHPIPE::EndBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bBytesEnded = true;
  WakeImportIfDue();
}

int32_t PUSHPIPE::QueuedRows() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nQueued;
}

const uint8_t* PUSHPIPE::QueuedRow(int32_t i, int32_t* pnRow) const {
  // Rows up to the count seen are the caller's until dropped: no lock needed.
  const size_t nSlot = static_cast<size_t>((m_nQueueHead + i) % m_nQueueRows);
  *pnRow = m_queueRowNumbers[nSlot];
  if (m_pTarget != nullptr) return m_pTarget + static_cast<ptrdiff_t>(*pnRow) * m_cbStride;
  return m_queue.get() + nSlot * m_cbRow;
}

void PUSHPIPE::DropRows(int32_t nRows) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nQueueHead = (m_nQueueHead + nRows) % m_nQueueRows;
  m_nQueued -= nRows;
  WakeImportIfDue();
}

void PUSHPIPE::WaitForImport(size_t cbToPut) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The cap keeps a piece larger than the ring from waiting for room that cannot come: for 3000
  // bytes and a ring of 4096 the need is 1024, and PutBytes may then take only a part.
  m_cbCallerRoom = cbToPut > 0 ? std::min(cbToPut, Quarter(m_cbRing)) : 0;
  m_bCallerWaits = true;
  m_callerWake.wait(lock, [this] { return CallerCanGo(); });
  m_bCallerWaits = false;
}

bool PUSHPIPE::ImportEnded(int* pnCode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *pnCode = m_nImportCode;
  return m_bImportEnded;
}

void PUSHPIPE::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bCancelled = true;
  if (m_bImportWaits) m_importWake.notify_one();
}

int64_t PUSHPIPE::Read(int64_t nOffset, uint8_t* pBuffer, int64_t cbWanted) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (nOffset < m_nRingStart) return -1;
  int64_t cbRead = 0;
  while (cbRead < cbWanted) {
    if (m_bCancelled) return -1;
    // Bytes before the offset are skipped; then what is wanted is copied.
    const int64_t cbSkip = std::min<int64_t>(nOffset - m_nRingStart, static_cast<int64_t>(m_cbInRing));
    // With 50 bytes held from offset 100 and 40 wanted at 120, 20 are skipped, 30 copied and all
    // 50 freed, leaving 10 for the next pass. An offset past the held bytes copies nothing and
    // frees them all.
    const size_t cbCopy = std::min(static_cast<size_t>(cbWanted - cbRead), m_cbInRing - static_cast<size_t>(cbSkip));
    const size_t cbFreed = static_cast<size_t>(cbSkip) + (nOffset == m_nRingStart + cbSkip ? cbCopy : 0);
    if (nOffset == m_nRingStart + cbSkip) {
      // Copied unlocked: the filled part of the ring is this side's alone.
      const size_t nFrom = (m_nRingHead + static_cast<size_t>(cbSkip)) % m_cbRing;
      const size_t cbFirst = std::min(cbCopy, m_cbRing - nFrom);
      lock.unlock();
      std::memcpy(pBuffer + cbRead, m_ring.get() + nFrom, cbFirst);
      std::memcpy(pBuffer + cbRead + cbFirst, m_ring.get(), cbCopy - cbFirst);
      lock.lock();
      cbRead += static_cast<int64_t>(cbCopy);
      nOffset += static_cast<int64_t>(cbCopy);
    }
    m_nRingHead = (m_nRingHead + cbFreed) % m_cbRing;
    m_cbInRing -= cbFreed;
    m_nRingStart += static_cast<int64_t>(cbFreed);
    WakeCallerIfDue();
    if (cbRead == cbWanted) break;
    // Bytes put during the unlocked copy can leave the ring filled after the end was announced;
    // the wait below then passes at once and another pass takes them.
    if (m_bBytesEnded && m_cbInRing == 0) break;
    // Wait for what this read still needs, or a quarter of the ring.
    const int64_t cbNeeded = nOffset - m_nRingStart + (cbWanted - cbRead);
    m_cbImportBytes = static_cast<size_t>(std::min<int64_t>(cbNeeded, static_cast<int64_t>(Quarter(m_cbRing))));
    m_bImportWaits = true;
    if (m_bCallerWaits) m_callerWake.notify_one();
    m_importWake.wait(lock, [this] { return ImportCanRead(); });
    m_bImportWaits = false;
  }
  return cbRead;
}

uint8_t* PUSHPIPE::NextRowSlot(int32_t nRow) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_bSlotTaken) {
    m_bSlotTaken = false;
    ++m_nQueued;
    WakeCallerIfDue();
  }
  if (m_nQueued == m_nQueueRows && !m_bCancelled) {
    m_cbImportBytes = 0;
    m_bImportWaits = true;
    if (m_bCallerWaits) m_callerWake.notify_one();
    m_importWake.wait(lock, [this] { return m_bCancelled || m_nQueued < m_nQueueRows; });
    m_bImportWaits = false;
  }
  if (m_bCancelled) return nullptr;
  // Only this side fills slots, and the caller reads no further than the count queued.
  const size_t nSlot = static_cast<size_t>((m_nQueueHead + m_nQueued) % m_nQueueRows);
  // The slot's index holds while the caller drops rows, as the head gains what the count loses.
  // The row stays uncounted until the next call, so it can be written without the lock.
  m_queueRowNumbers[nSlot] = nRow;
  m_bSlotTaken = true;
  if (m_pTarget != nullptr) return m_pTarget + static_cast<ptrdiff_t>(nRow) * m_cbStride;
  return m_queue.get() + nSlot * m_cbRow;
}

void PUSHPIPE::EndImport(int nCode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bSlotTaken) {
    m_bSlotTaken = false;
    ++m_nQueued;
  }
  m_bImportEnded = true;
  m_nImportCode = nCode;
  if (m_bCallerWaits) m_callerWake.notify_one();
}
