// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/batch/batch_runner.h"

namespace tarn::smptool {

struct BatchCommandOptions {
    PlanRequest plan;
    BatchOptions run;
    std::string reportPath;       // --report, when not empty
    bool codingNamed = false;     // --compression given: refused where the output takes no such coding
    bool thresholdNamed = false;  // --threshold given: refused for inputs it cannot act on
};

// Plans and runs the batch, telling `messages` (with a progress bar when it
// is a terminal) and printing the summary there. Returns the exit status:
// 0 when nothing failed, 1 when anything did, 2 for a usage error, 130 when
// stopped (options.run.stop) before every file was started; smptool's main
// makes that 128 + the number of the signal that stopped it.
int runBatchCommand(const host::FilterModule& module, BatchCommandOptions options, std::FILE* messages);

}  // namespace tarn::smptool
