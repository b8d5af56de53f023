// SPDX-License-Identifier: MIT
// Fault injection: every call of a fault kind passes through noteCall, which
// counts it for all threads and asks the calling thread's plan whether it fails.
#pragma once

#include "support/recording_kernel.h"

#include <cstdint>

namespace tarn::test::detail {

// Counts one call of `op` and returns true if this thread's plan fails it.
bool noteCall(Op op);

void planFault(Op op, std::int64_t n, bool fromThenOn);
void clearThreadFaults();
std::int64_t threadFaultsFired(Op op);

std::int64_t callsCounted(Op op);
void resetCallCounts();

// Voids the plans of every thread; each thread drops its plan on its next call.
void clearAllFaults();

}  // namespace tarn::test::detail
