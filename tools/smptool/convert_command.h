// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::smptool {

struct ConvertOptions {
    std::string input;
    std::string output;
    std::optional<ImageFormat> from;  // else by the input's extension
    std::optional<ImageFormat> to;    // else by the output's extension
    ReadOptions read;
    WriteOptions write;
};

// Converts one file; the output, if it exists, is replaced only once the
// new one is complete. Warnings and failures go to `messages`. Returns the
// exit status: 0, 1 (failed) or 2 (usage).
int runConvert(const host::FilterModule& module, const ConvertOptions& options, std::FILE* messages);

}  // namespace tarn::smptool
