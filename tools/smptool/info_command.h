// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"

namespace tarn::smptool {

// Prints one line per file describing it; files that are not SMP or cannot be
// opened get a message on stderr. Returns the process exit status: 0 when
// every file is SMP, 1 otherwise.
int runInfo(const host::FilterModule& module, const std::vector<std::string>& files);

}  // namespace tarn::smptool
