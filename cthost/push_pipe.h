// Between the caller's thread, which pushes a file's bytes and hands rows on,
// and an import's thread, which reads the bytes forward and makes the rows:
// a ring of bytes one way and a queue of rows the other, each a few MiB.
// A side waits only when it can do nothing, and is woken once the other has
// done about a quarter of a ring's or a queue's worth (or ended), not at
// every piece or row.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class PUSHPIPE {
 public:
  // A ring of cbRing bytes whose first byte is the file's byte nStart, and a
  // queue of nQueueRows rows of cbRow bytes; or, with pTarget, of row numbers
  // alone, the rows written in place (row r at pTarget + r * cbStride).
  // False when memory is short.
  bool Create(size_t cbRing, int64_t nStart, size_t cbRow, int32_t nQueueRows, uint8_t* pTarget = nullptr,
              ptrdiff_t cbStride = 0);

  // ---- The caller's side.
  // As many of the bytes as fit now, without waiting: the count taken.
  size_t PutBytes(const uint8_t* pBytes, size_t cbBytes);
  // No more bytes: the import's reads come to the end.
  void EndBytes();
  // Rows queued: the count, and the i-th's number and pixels, valid until
  // DropRows.
  int32_t QueuedRows();
  const uint8_t* QueuedRow(int32_t i, int32_t* pnRow) const;
  void DropRows(int32_t nRows);
  // Waits until cbToPut bytes (or a quarter of the ring) fit, a quarter of
  // the queue holds rows (any row when cbToPut is 0), or the import ended.
  void WaitForImport(size_t cbToPut);
  // True once the import has ended, with its code.
  bool ImportEnded(int* pnCode);
  // The import's reads and rows fail from now on, so it ends soon.
  void Cancel();

  // ---- The import's side.
  // Up to cbWanted bytes at nOffset, waiting for them: the count, short only
  // at the end; -1 when cancelled or for an offset already passed.
  int64_t Read(int64_t nOffset, uint8_t* pBuffer, int64_t cbWanted);
  // Where row nRow is to be written, waiting for room; it is queued at the
  // next call or at the import's end. Null when cancelled.
  uint8_t* NextRowSlot(int32_t nRow);
  void EndImport(int nCode);

 private:
  bool CallerCanGo() const;  // under the lock
  bool ImportCanRead() const;
  void WakeCallerIfDue();
  void WakeImportIfDue();

  std::mutex m_mutex;
  std::condition_variable m_callerWake;
  std::condition_variable m_importWake;
  std::unique_ptr<uint8_t[]> m_ring;
  size_t m_cbRing = 0;
  int64_t m_nRingStart = 0;  // the file offset of the oldest byte in the ring
  size_t m_nRingHead = 0;    // where that byte sits
  size_t m_cbInRing = 0;
  bool m_bBytesEnded = false;
  std::unique_ptr<uint8_t[]> m_queue;
  std::unique_ptr<int32_t[]> m_queueRowNumbers;
  size_t m_cbRow = 0;
  uint8_t* m_pTarget = nullptr;
  ptrdiff_t m_cbStride = 0;
  int32_t m_nQueueRows = 0;
  int32_t m_nQueueHead = 0;
  int32_t m_nQueued = 0;
  bool m_bSlotTaken = false;  // the slot after the queued rows is being written
  bool m_bCancelled = false;
  bool m_bImportEnded = false;
  int m_nImportCode = 0;
  // What a waiting side waits for.
  bool m_bCallerWaits = false;
  size_t m_cbCallerRoom = 0;  // room in the ring; 0: rows alone
  bool m_bImportWaits = false;
  size_t m_cbImportBytes = 0;  // bytes in the ring; 0: room in the queue
};
