// SPDX-License-Identifier: MIT
// --report FILE: one JSON object a line for every page written, saying
// where it came from, where it went and what became of its coded data:
//   {"input": "a.smp", "page": 1, "output": "a.pdf", "action": "copied", "rows_lost": 0}
// "page" counts the input's pages from 1; "rows_lost" is null when the
// module salvaged the page without telling how many rows it lost. Lines
// from batch workers are written whole, one at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "tools/smptool/formats/format_io.h"
#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

class PageReport {
public:
    // False, with `error` saying why, when the file cannot be made.
    bool open(const std::string& path, std::string& error);
    void add(const std::string& input, int page, const std::string& output, CarryAction action, std::int32_t rowsLost);
    // False when a line could not be written.
    bool close();

private:
    std::mutex lock_;
    File file_;
    bool failed_ = false;
};

}  // namespace tarn::smptool
