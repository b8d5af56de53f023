// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::smptool {

struct ConvertOptions {
    std::string input;
    std::string output;
    host::SmpCompression compression = host::SmpCompression::G4;
    bool lenient = false;
};

// Converts between SMP and PBM by the files' extensions. Returns the exit
// status: 0 on success, 1 when the input cannot be read or the output
// written, 2 for a conversion it does not know.
int runConvert(const host::FilterModule& module, const ConvertOptions& options);

}  // namespace tarn::smptool
