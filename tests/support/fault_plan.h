// SPDX-License-Identifier: MIT
// Fault injection: every call of a fault kind passes through note_call, which
// counts it for all threads and asks the calling thread's plan whether it fails.
#pragma once

#include "support/recording_kernel.h"

#include <cstdint>

namespace tarn::test::detail {

// Counts one call of `op` and returns true if this thread's plan fails it.
bool note_call(Op op);

void plan_fault(Op op, std::int64_t n, bool fromThenOn);
void clear_thread_faults();
std::int64_t thread_faults_fired(Op op);

std::int64_t calls_counted(Op op);
void reset_call_counts();

// Voids the plans of every thread; each thread drops its plan on its next call.
void clear_all_faults();

}  // namespace tarn::test::detail
