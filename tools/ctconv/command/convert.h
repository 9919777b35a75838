// One conversion: a CT file to an image file, or an image file to a CT file.
#pragma once

#include <atomic>
#include <string>

#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/command/job_plan.h"
#include "tools/ctconv/command/job_report.h"
#include "tools/ctconv/command/options.h"

// Through a host library handle of its own, so conversions run on several
// threads at once. What was read and written goes into *pReport, failed or not.
CTCONVSTATUS ConvertFile(const JOBSPEC& job, const OPTIONS& options,
                         std::atomic<int>* pnProgress, JOBREPORT* pReport);
