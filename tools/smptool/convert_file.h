// SPDX-License-Identifier: MIT
// One conversion, as both `convert` and `batch` do it: read the input,
// write the output under a temporary name beside it, then give it its name.
#pragma once

#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/output/output_sync.h"

namespace tarn::smptool {

struct ConvertJob {
    std::string input;
    ImageFormat from = ImageFormat::Smp;
    std::string output;
    ImageFormat to = ImageFormat::Tiff;
    bool overwrite = false;
    // The batch's flushes; without one the output is flushed, folder too,
    // before convertFile returns.
    OutputSync* sync = nullptr;
};

enum class ConvertStatus { Converted, OutputExists, Failed };

struct ConvertResult {
    ConvertStatus status = ConvertStatus::Failed;
    std::string failedPath;  // the file the message is about: the input or the output
    std::string message;
    std::vector<std::string> warnings;  // each about the input or the output, already naming it
};

ConvertResult convertFile(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& readOptions,
                          const WriteOptions& writeOptions);

}  // namespace tarn::smptool
