// SPDX-License-Identifier: MIT
#include "tools/smptool/page_report.h"

#include <cerrno>
#include <cstring>

#include "tools/smptool/documents/carry_decision.h"
#include "tools/smptool/info_command.h"

namespace tarn::smptool {

bool PageReport::open(const std::string& path, std::string& error) {
    file_.reset(std::fopen(path.c_str(), "w"));
    if (file_ == nullptr) error = std::strerror(errno);
    return file_ != nullptr;
}

void PageReport::add(const std::string& input, int page, const std::string& output, CarryAction action,
                     std::int32_t rowsLost) {
    std::string line = "{\"input\": " + jsonString(input) + ", \"page\": " + std::to_string(page) +
                       ", \"output\": " + jsonString(output) + ", \"action\": \"" + carryActionName(action) +
                       "\", \"rows_lost\": " + (rowsLost < 0 ? std::string("null") : std::to_string(rowsLost)) + "}\n";
    const std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return;
    if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size()) failed_ = true;
    // Each line reaches the file as its page is done, so that a report of a
    // run that stops halfway still tells what was done.
    if (std::fflush(file_.get()) != 0) failed_ = true;
}

bool PageReport::close() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return !failed_;
    const bool closed = std::fclose(file_.release()) == 0;
    return closed && !failed_;
}

}  // namespace tarn::smptool
