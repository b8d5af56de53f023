// SPDX-License-Identifier: MIT
// --report FILE: one JSON object a line for every page written, saying
// where it came from, where it went and what became of its coded data:
//   {"input": "a.smp", "page": 1, "output": "a.pdf", "action": "copied", "rows_lost": 0}
// "page" is the page's number in its input as the user counts it (the
// --page given, or its place among the pages read), from 1; "rows_lost" is
// null when the module salvaged the page without telling how many rows it
// lost. A page whose own stream was coded again rather than copied has a
// "reason" too: why its stream was not carried (damaged, or outside the
// forms every common reader decodes alike). A page a lenient read counted
// in its input but could not read at all has a line too, its action "lost",
// "rows_lost" null and the reason it could not be read.
//
// Every line is valid UTF-8 (report_text.h). A path whose bytes are not
// UTF-8 cannot be a JSON string as it is: its field shows it with U+FFFD
// for each byte that does not fit, and a second field, "input_bytes" or
// "output_bytes", gives its exact bytes in hexadecimal, so that no two
// names come out the same and the name can be rebuilt.
//
// A report is added to, never emptied: a rerun that resumes a batch keeps
// the first run's lines. Each line goes to the file in one append, whole,
// so that lines from batch workers, or from runs that share the report,
// never mix.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

class PageReport {
public:
    PageReport() = default;
    ~PageReport();
    PageReport(const PageReport&) = delete;
    PageReport& operator=(const PageReport&) = delete;

    // False, with `error` saying why, when the file cannot be opened.
    bool open(const std::string& path, std::string& error);
    void add(const std::string& input, int page, const std::string& output, CarryAction action, std::int32_t rowsLost,
             const std::string& reason = {});
    // False when a line could not be written.
    bool close();

    // The line add() writes, newline included.
    static std::string line(const std::string& input, int page, const std::string& output, CarryAction action,
                            std::int32_t rowsLost, const std::string& reason = {});

private:
    bool append(const std::string& text);

    std::mutex lock_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace tarn::smptool
