// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"

namespace tarn::smptool {

// Describes each file on `out`: a table by default, or with `json` a JSON
// array of one object per file. Files that are not SMP or cannot be opened
// are named on `messages`; the result is then 1, else 0.
int runInfo(const host::FilterModule& module, const std::vector<std::string>& files, bool json, std::FILE* out,
            std::FILE* messages);

}  // namespace tarn::smptool
