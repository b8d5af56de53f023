// SPDX-License-Identifier: MIT
// A stream that a command writes to, read back as text afterwards.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

namespace tarn::test {

class CapturedOutput {
public:
    // A named file in a folder of its own, not std::tmpfile(): under Wine,
    // tmpfile() fails now and then (a call in twenty) when several processes
    // make one at once, and a command given no stream would fault.
    CapturedOutput() : file_(std::fopen(folder_.file("captured").c_str(), "w+b")) {
        if (file_ == nullptr) throw std::runtime_error("cannot make a file to capture a command's output");
    }
    // The file is closed before its folder is removed.
    ~CapturedOutput() { std::fclose(file_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::FILE* stream() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string all;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, n);
        return all;
    }

private:
    TempFolder folder_;
    std::FILE* file_;
};

}  // namespace tarn::test
