/*
 * Converts a list of jobs on worker threads and counts what failed. Each worker takes the next
 * index from an atomic counter, makes the job's folders, converts, prints its lines through the
 * progress bar and hands a record to the manifest. Status, report and record are local to one turn
 * of the loop; shared are the two counters, the progress bar and the manifest, besides the job
 * list and options, which are only read. The threads are joined before RunJobs returns, since they
 * hold its locals by reference.
 */
#include "tools/ctconv/command/jobs.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/ctconv/command/convert.h"
#include "tools/ctconv/command/paths.h"
#include "tools/ctconv/command/progress.h"
#include "tools/ctconv/command/sha256.h"
#include "tools/ctconv/platform/standard_streams.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

// -v's line: what was read, each output and how.
std::string DescribeJob(const JOBSPEC& job, const JOBREPORT& report) {
  std::string line = "ctconv: " + ShownInputName(job.input) + ": read " + report.read;
  for (const JOBOUTPUT& output : report.outputs) line += "; wrote " + output.path + " (" + output.how + ")";
  return line;
}

// The manifest's line for a job that ended with the status.
MANIFESTRECORD RecordJob(const JOBSPEC& job, const JOBREPORT& report, const CTCONVSTATUS& status,
                         const std::string& failure) {
  MANIFESTRECORD record;
  record.input = job.input;
  // "partial" needs both the status code and at least one output in place; CTCONV_PARTIAL with no
  // outputs is recorded as "failed".
  record.status = status.Ok() ? "ok" : status.nCode == CTCONV_PARTIAL && !report.outputs.empty() ? "partial" : "failed";
  record.error = failure;
  for (const JOBOUTPUT& output : report.outputs) {
    MANIFESTOUTPUT entry;
    entry.path = output.path;
    int nErrno = 0;
    // Size and hash come from reading the finished file back. One unreadable output makes the
    // record "failed" and replaces its error text, but the loop goes on so that the other outputs
    // are still listed.
    if (!HashFile(output.path, &entry.cbFile, &entry.sha256, &nErrno)) {
      record.status = "failed";
      record.error = output.path + ": cannot be read back: " + std::strerror(nErrno);
      continue;
    }
    record.outputs.push_back(entry);
  }
  return record;
}

}  // namespace

int RunJobs(const std::vector<JOBSPEC>& jobs, const OPTIONS& options, MANIFEST* pManifest) {
  // Files at once times threads per file stays within the cores unless both are given.
  const size_t nCores = std::max(1u, std::thread::hardware_concurrency());
  // With 8 cores and nThreads 3, 8 / 3 gives 2 files at once; nThreads 16 gives 0, which the next
  // line raises to 1.
  size_t nAtOnce = options.nJobs > 0 ? static_cast<size_t>(options.nJobs)
                   : options.nThreads > 0 ? nCores / static_cast<size_t>(options.nThreads)
                                          : nCores;
  // The lower bound also covers an empty job list, as this count is a divisor below.
  nAtOnce = std::max<size_t>(1, std::min(nAtOnce, jobs.size()));
  OPTIONS perFile = options;
  perFile.files.clear();  // a copy of a long list helps no conversion
  perFile.bForce = options.bForce || options.bResume;  // what --resume does again replaces what it left
  // A short list leaves more cores to each file: 8 cores and 3 jobs give 8 / 3 = 2 threads each.
  perFile.write.nThreads =
      options.nThreads > 0 ? options.nThreads : static_cast<int>(std::max<size_t>(1, nCores / nAtOnce));
  PROGRESSBAR progress(jobs.size(), !options.bQuiet && isatty(2) != 0);
  std::atomic<size_t> nNext{0};
  std::atomic<int> nFailures{0};
  const auto Work = [&] {
    for (;;) {
      // No two workers get the same index. The counter runs past the end, once for each worker,
      // and that is what stops them.
      const size_t nJob = nNext.fetch_add(1);
      if (nJob >= jobs.size()) return;
      const JOBSPEC& job = jobs[nJob];
      CTCONVSTATUS status;
      JOBREPORT report;
      const int nErrno = MakeFolders(options.outputDirectory, job.folders);
      // A folder that cannot be made skips the conversion, yet the job still goes on to be counted
      // and recorded.
      if (nErrno != 0) status = MakeStatus(CTCONV_WRITE, std::strerror(nErrno));
      if (status.Ok()) status = ConvertFile(job, perFile, progress.JobProgress(nJob), &report);
      progress.FinishJob(nJob);
      if (!options.bQuiet) {
        for (const std::string& warning : report.warnings) progress.PrintLine("ctconv: " + warning);
      }
      if (options.bVerbose && !report.read.empty()) progress.PrintLine(DescribeJob(job, report));
      std::string failure;
      if (!status.Ok()) {
        nFailures.fetch_add(1);
        // The output is named when the reason is about it.
        const bool bAboutOutput = status.nCode == CTCONV_EXISTS || status.nCode == CTCONV_WRITE ||
                                  status.nCode == CTCONV_OUTPUTFORMAT || status.nCode == CTCONV_SAMEOUTPUT;
        failure = FormatFailure(bAboutOutput ? ShownOutputName(job.output) : ShownInputName(job.input), status);
        progress.PrintLine("ctconv: " + failure);
      }
      const MANIFESTRECORD record = pManifest != nullptr ? RecordJob(job, report, status, failure) : MANIFESTRECORD();
      // A failed conversion was counted above, so this counts only jobs that the read-back turned
      // from ok to failed.
      if (status.Ok() && record.status == "failed") {  // an output that cannot be read back
        nFailures.fetch_add(1);
        progress.PrintLine("ctconv: " + record.error);
      }
      if (pManifest != nullptr && !pManifest->Write(record)) {
        nFailures.fetch_add(1);
        progress.PrintLine("ctconv: --manifest " + options.manifest + ": " + std::strerror(errno != 0 ? errno : EIO) +
                           " (" + job.input + " is not recorded)");
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 0; nAtOnce > 1 && i < nAtOnce; ++i) {
    try {
      threads.emplace_back(Work);
    } catch (const std::system_error&) {
      break;  // the threads already started share the work
    }
  }
  // Reached without threads when one file at a time is enough or when not even the first thread
  // could start; the calling thread then does all the jobs.
  if (threads.empty()) Work();
  for (std::thread& thread : threads) thread.join();
  return nFailures.load();
}
