/*
 * Moves each slot from queued to running to done under one mutex, and back to idle when the writer
 * takes it. The fill position and the in-flight count are used without the lock, so Submit and
 * TakeOldest belong to the writer's thread alone.
 */
#include "tools/ctconv/image/encode_pool.h"

#include <algorithm>
#include <system_error>

void PlanPool(int nThreads, uint64_t nJobs, int* pnThreads, size_t* pnSlots) {
  // At least one, even for no jobs. 8 threads for 3 jobs give 3 threads and 3 slots; 4 threads for
  // 100 jobs give 4 and 8.
  const uint64_t nUseful = std::max<uint64_t>(1, std::min<uint64_t>(static_cast<uint64_t>(std::max(1, nThreads)), nJobs));
  *pnThreads = static_cast<int>(nUseful);
  *pnSlots = nUseful == 1 ? 1 : static_cast<size_t>(std::min<uint64_t>(2 * nUseful, nJobs));
}

ENCODEPOOL::ENCODEPOOL(int nThreads, size_t nSlots, ENCODEFN encode)
    : m_encode(std::move(encode)), m_state(nSlots, IDLE), m_threw(nSlots, false) {
  for (int i = 1; i < nThreads; ++i) {
    try {
      m_workers.emplace_back([this, i] { Work(i); });
    } catch (const std::system_error&) {
      break;  // the threads already started share the work
    }
  }
}

ENCODEPOOL::~ENCODEPOOL() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
    m_queue.clear();
  }
  m_work.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

bool ENCODEPOOL::Submit() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state[m_nFill] = QUEUED;
    m_threw[m_nFill] = false;
    m_queue.push_back(m_nFill);
  }
  if (!m_workers.empty()) m_work.notify_one();
  m_nFill = (m_nFill + 1) % m_state.size();
  ++m_nInFlight;
  return m_nInFlight == m_state.size();
}

bool ENCODEPOOL::TakeOldest(size_t* pnSlot) {
  // Counts back from the fill slot, adding the ring's size first so the unsigned subtraction
  // cannot wrap. With 4 slots, 3 in flight and slot 1 filling, (1 + 4 - 3) % 4 = 2. At least one
  // slot must be in flight.
  const size_t nSlot = (m_nFill + m_state.size() - m_nInFlight) % m_state.size();
  --m_nInFlight;
  *pnSlot = nSlot;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_state[nSlot] == QUEUED || m_state[nSlot] == RUNNING) {
    if (!m_queue.empty()) {
      const size_t nNext = m_queue.front();
      m_queue.pop_front();
      Encode(&lock, nNext, 0);
    } else {
      // With the queue empty, the wanted slot is running on a worker, whose Encode signals when it
      // ends.
      m_done.wait(lock);
    }
  }
  m_state[nSlot] = IDLE;
  return !m_threw[nSlot];
}

// Called with the lock held; runs the encode without it.
void ENCODEPOOL::Encode(std::unique_lock<std::mutex>* pLock, size_t nSlot, int nThread) {
  m_state[nSlot] = RUNNING;
  pLock->unlock();
  bool bThrew = false;
  try {
    m_encode(nSlot, nThread);
  } catch (...) {
    // An exception leaving a worker thread would end the process, so it becomes a flag for
    // TakeOldest.
    bThrew = true;
  }
  pLock->lock();
  m_state[nSlot] = DONE;
  m_threw[nSlot] = bThrew;
  m_done.notify_all();
}

void ENCODEPOOL::Work(int nThread) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
    if (m_bStop) return;
    const size_t nSlot = m_queue.front();
    m_queue.pop_front();
    Encode(&lock, nSlot, nThread);
  }
}
