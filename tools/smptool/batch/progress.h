// SPDX-License-Identifier: MIT
// What a batch tells a person while it runs. On a terminal: a progress bar
// (files or documents done of total, per second, time left) redrawn in place a few
// times a second, with failures printed above it. Elsewhere (a log, a job
// system): one line per failure and nothing else until the summary.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tarn::smptool {

class Progress {
public:
    // `unit` names what is counted: "files", or "documents" for joined folders.
    Progress(std::FILE* out, std::size_t total, bool terminal, const char* unit = "files");
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One file finished, however it went.
    void fileDone();
    // A line for the person (a failure or a warning), above the bar.
    void say(const std::string& line);
    // Stops redrawing and clears the bar, before the summary.
    void finish();

    double elapsedSeconds() const;

    // "[#######.......]  120/400 files  35.2 files/s  0:08 left", `width` columns at most.
    static std::string barText(std::size_t done, std::size_t total, double seconds, std::size_t width,
                               const char* unit = "files");

private:
    void redrawLocked();
    void clearLocked();
    void tick();

    std::FILE* out_;
    std::size_t total_;
    bool terminal_;
    const char* unit_;
    std::size_t done_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread ticker_;
};

}  // namespace tarn::smptool
