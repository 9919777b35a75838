// Encoding on several threads with the results taken back in order. A writer
// owns a ring of slots: it fills the slot the pool names, submits it, and
// when the ring is full takes back the oldest slot, encoded, and writes it
// before it fills again. Waiting, the writer's own thread encodes slots
// nobody has started, so a pool of N threads runs N - 1 workers beside the
// writer, and a pool of 1 encodes each slot on the writer's thread as it
// waits for it. The ring's size bounds the memory whatever the image's size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads worth starting for nJobs jobs (no more than the jobs), and the
// slots that keep them busy: twice the threads, so every thread has work
// while the writer waits for the oldest, and no more than the jobs.
void PlanPool(int nThreads, uint64_t nJobs, int* pnThreads, size_t* pnSlots);

class ENCODEPOOL {
 public:
  // Encodes slot nSlot on thread nThread (0 the writer's, 1 to N - 1 the
  // workers'), so each thread can keep its own compressor.
  using ENCODEFN = std::function<void(size_t nSlot, int nThread)>;

  ENCODEPOOL(int nThreads, size_t nSlots, ENCODEFN encode);
  ENCODEPOOL(const ENCODEPOOL&) = delete;
  ENCODEPOOL& operator=(const ENCODEPOOL&) = delete;
  // Slots submitted and not waited for are dropped unless already started;
  // those are finished first.
  ~ENCODEPOOL();

  // Threads that encode, the writer's included: fewer than asked when the
  // system would not start more.
  int Threads() const { return static_cast<int>(m_workers.size()) + 1; }

  // The slot to fill next.
  size_t Filling() const { return m_nFill; }
  // Submits the slot being filled and names the next; true when the ring is
  // then full, so that the oldest must be taken back before it is filled.
  bool Submit();
  size_t InFlight() const { return m_nInFlight; }
  // Waits until the oldest slot in flight is encoded and names it; false when
  // its encode threw (the writer then fails).
  bool TakeOldest(size_t* pnSlot);

 private:
  enum SLOTSTATE { IDLE, QUEUED, RUNNING, DONE };
  void Encode(std::unique_lock<std::mutex>* pLock, size_t nSlot, int nThread);
  void Work(int nThread);

  ENCODEFN m_encode;
  std::mutex m_mutex;
  std::condition_variable m_work;  // a slot was queued, or the pool stops
  std::condition_variable m_done;  // a slot was encoded
  std::deque<size_t> m_queue;
  std::vector<SLOTSTATE> m_state;
  std::vector<bool> m_threw;
  size_t m_nFill = 0;      // the writer's alone, like m_nInFlight
  size_t m_nInFlight = 0;
  bool m_bStop = false;
  std::vector<std::thread> m_workers;
};
