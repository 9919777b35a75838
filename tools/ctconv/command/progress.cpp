#include "tools/ctconv/command/progress.h"

#include <chrono>
#include <cstdio>

PROGRESSBAR::PROGRESSBAR(size_t nJobs, bool bShown)
    : m_nJobs(nJobs), m_bShown(bShown), m_progress(new std::atomic<int>[nJobs]) {
  for (size_t i = 0; i < nJobs; ++i) m_progress[i].store(0);
  if (m_bShown) m_thread = std::thread([this] { Run(); });
}

PROGRESSBAR::~PROGRESSBAR() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_bShown && m_bDrawn) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void PROGRESSBAR::FinishJob(size_t nJob) {
  m_progress[nJob].store(100);
  m_nFinished.fetch_add(1);
}

void PROGRESSBAR::PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bDrawn) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  m_bDrawn = false;
}

// Called with the mutex held.
void PROGRESSBAR::Draw() {
  long nSum = 0;
  for (size_t i = 0; i < m_nJobs; ++i) nSum += m_progress[i].load(std::memory_order_relaxed);
  const long nPercent = m_nJobs == 0 ? 100 : nSum / static_cast<long>(m_nJobs);
  constexpr int kWidth = 40;
  char szBar[kWidth + 1];
  const long nFilled = nPercent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) szBar[i] = i < nFilled ? '#' : '.';
  szBar[kWidth] = 0;
  std::fprintf(stderr, "\r[%s] %3ld%%  %zu/%zu files", szBar, nPercent, m_nFinished.load(), m_nJobs);
  std::fflush(stderr);
  m_bDrawn = true;
}

void PROGRESSBAR::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bStop) {
    Draw();
    m_wake.wait_for(lock, std::chrono::milliseconds(100));
  }
}
