// The filter's open and close around one block, and the checks a host makes
// on the input before trusting the open's description.
#pragma once

#include "tools/ctconv/errors.h"
#include "tools/ctconv/filter_library.h"
#include "tools/ctconv/host_job.h"

// Closes the block on every path once it has been opened (a failed open
// leaves things attached too).
class FILTERSESSION {
 public:
  FILTERSESSION(PFNFILTERENTRY pfnFilterEntry, HOSTJOB* pJob)
      : m_pfnFilterEntry(pfnFilterEntry), m_pJob(pJob) {}
  FILTERSESSION(const FILTERSESSION&) = delete;
  FILTERSESSION& operator=(const FILTERSESSION&) = delete;
  ~FILTERSESSION() { m_pfnFilterEntry(FLTCMD_CLOSE, &m_pJob->block); }

  // FilterEntry(nCommand); on failure the reason from the block.
  CTCONVSTATUS Run(int nCommand);

 private:
  PFNFILTERENTRY m_pfnFilterEntry;
  HOSTJOB* m_pJob;
};

// Opens the mapped input of the job: the length checks and FLTCMD_OPEN.
CTCONVSTATUS OpenCtInput(FILTERSESSION* pSession, HOSTJOB* pJob);
