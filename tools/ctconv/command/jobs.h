// Runs the conversions, several at once, with a progress bar on standard
// error while it is a terminal.
#pragma once

#include <string>
#include <vector>

#include "tools/ctconv/command/job_plan.h"
#include "tools/ctconv/command/manifest.h"
#include "tools/ctconv/command/options.h"

// Prints one line per failure (and with -v one per file); a line per input
// into the manifest when one is given. Returns the number of failed jobs.
int RunJobs(const std::vector<JOBSPEC>& jobs, const OPTIONS& options, MANIFEST* pManifest);
