// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::smptool {

// The name of standard input or output in place of a file.
constexpr const char* STANDARD_STREAM = "-";

struct ConvertOptions {
    std::vector<std::string> inputs;  // their pages in this order; "-" standard input
    std::string output;               // "-" standard output
    std::optional<ImageFormat> from;  // else by each input's extension
    std::optional<ImageFormat> to;    // else by the output's extension
    ReadOptions read;
    WriteOptions write;
    bool codingNamed = false;  // --compression given: refused where the output takes no such coding
    bool recode = false;
    bool thresholdNamed = false;  // --threshold given: refused for inputs it cannot act on
    bool overwrite = false;       // --overwrite: a write-protected output is replaced too
    std::string reportPath;       // --report, when not empty
};

// Converts the inputs into one output; the output, if it exists, is
// replaced only once the new one is complete, and a write-protected one
// only with `overwrite`. A device or FIFO at the output's name is written
// into; a symbolic link is followed to the file it names. Several inputs need an output
// format that holds pages. Warnings and failures go to `messages`; an
// output of "-" goes to `out`, an input of "-" comes from `in`. Returns the
// exit status: 0, 1 (failed) or 2 (usage).
int runConvert(const host::FilterModule& module, const ConvertOptions& options, std::FILE* messages,
               std::FILE* in = stdin, std::FILE* out = stdout);

}  // namespace tarn::smptool
