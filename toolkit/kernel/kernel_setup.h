// SPDX-License-Identifier: MIT
// One-time set-up of the kernel (krnInitialize).
#pragma once

#include <cstdint>

namespace tarn::kernel {

// Prepares the kernel once per process; any number of calls from any threads
// are harmless. Returns RESULT_OK.
std::int32_t initialize();

}  // namespace tarn::kernel
