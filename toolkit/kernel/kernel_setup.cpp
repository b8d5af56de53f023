// SPDX-License-Identifier: MIT
#include "toolkit/kernel/kernel_setup.h"

#include "abi/toolkit_abi.h"

namespace tarn::kernel {

// The kernel keeps no process-wide state (allocations go straight to the C
// heap, files are C-runtime descriptors), so there is nothing to prepare and
// any number of concurrent calls are safe.
std::int32_t initialize() { return RESULT_OK; }

}  // namespace tarn::kernel
