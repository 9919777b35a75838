// A one-line progress bar over several jobs, each 0 to 100, redrawn by a
// thread of its own; failure lines are printed through it so they never mix
// with the bar.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class PROGRESSBAR {
 public:
  PROGRESSBAR(size_t nJobs, bool bShown);
  PROGRESSBAR(const PROGRESSBAR&) = delete;
  PROGRESSBAR& operator=(const PROGRESSBAR&) = delete;
  ~PROGRESSBAR();

  std::atomic<int>* JobProgress(size_t nJob) { return &m_progress[nJob]; }
  void FinishJob(size_t nJob);
  void PrintLine(const std::string& line);  // to standard error

 private:
  void Draw();
  void Run();

  size_t m_nJobs;
  bool m_bShown;
  std::unique_ptr<std::atomic<int>[]> m_progress;
  std::atomic<size_t> m_nFinished{0};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_bStop = false;
  bool m_bDrawn = false;
  std::thread m_thread;
};
