// SPDX-License-Identifier: MIT
// Heap accounting for the benchmarks: the program replaces malloc and its
// kin with counting wrappers over the C library's own, so every allocation
// of the process (the module's kernel, the host, the codec) is seen.
#pragma once

#include <cstdint>

namespace tarn::bench {

// Bytes allocated now, and the most since the last resetPeak().
std::int64_t heapInUse();
std::int64_t heapPeak();
void resetPeak();

}  // namespace tarn::bench
