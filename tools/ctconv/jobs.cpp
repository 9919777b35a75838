/*
 * Converts a list of jobs on one or more threads and returns how many failed. Each worker repeats
 * the same loop: take the next index from a shared counter, convert that file, mark it finished
 * and print a line if it failed. The workers use the counters and the progress bar by reference,
 * so all threads are joined before the function returns.
 */
#include "tools/ctconv/jobs.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/ctconv/convert.h"
#include "tools/ctconv/progress.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

int RunJobs(PFNFILTERENTRY pfnFilterEntry, const std::vector<JOBSPEC>& jobs,
            const OPTIONS& options) {
  PROGRESSBAR progress(jobs.size(), !options.bQuiet && isatty(2) != 0);
  std::atomic<size_t> nNext{0};
  std::atomic<int> nFailures{0};
  const auto Work = [&] {
    for (;;) {
      // Each index goes to exactly one worker. A worker stops when it draws an index past the end.
      const size_t nJob = nNext.fetch_add(1);
      if (nJob >= jobs.size()) return;
      const JOBSPEC& job = jobs[nJob];
      const CTCONVSTATUS status =
          ConvertFile(pfnFilterEntry, job.input, job.output, options, progress.JobProgress(nJob));
      progress.FinishJob(nJob);
      if (!status.Ok()) {
        nFailures.fetch_add(1);
        // The output is named when the reason is about it.
        const bool bAboutOutput = status.nCode == CTCONV_EXISTS || status.nCode == CTCONV_WRITE ||
                                  status.nCode == CTCONV_OUTPUTFORMAT;
        progress.PrintLine("ctconv: " + FormatFailure(bAboutOutput ? job.output : job.input, status));
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
  size_t nThreads = options.nJobs > 0 ? static_cast<size_t>(options.nJobs)
                                      : std::max(1u, std::thread::hardware_concurrency());
  nThreads = std::min(nThreads, jobs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; nThreads > 1 && i < nThreads; ++i) {
    try {
      threads.emplace_back(Work);
    } catch (const std::system_error&) {
      break;  // the threads already started share the work
    }
  }
  // Runs on the calling thread when one worker is enough or when not even the first thread could
  // be started.
  if (threads.empty()) Work();
  for (std::thread& thread : threads) thread.join();
  return nFailures.load();
}
