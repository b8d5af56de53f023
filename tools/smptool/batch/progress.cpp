// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/progress.h"

#include <algorithm>
#include <cmath>

namespace tarn::smptool {

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);
constexpr std::size_t BAR_COLUMNS = 79;

// Rounds to whole seconds before splitting them: 3725 gives "1:02:05", and 59.6 becomes 60 and so
// "1:00", not "0:60".
std::string clock(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

Progress::Progress(std::FILE* out, std::size_t total, bool terminal, const char* unit)
    : out_(out), total_(total), terminal_(terminal), unit_(unit), start_(std::chrono::steady_clock::now()) {
    // The thread starts in the constructor's body, when every member it uses has been built.
    if (terminal_) ticker_ = std::thread([this] { tick(); });
}

Progress::~Progress() { finish(); }

std::string Progress::barText(std::size_t done, std::size_t total, double seconds, std::size_t width,
                              const char* unit) {
    char figures[128];
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // The time left assumes the average rate so far: 120 of 400 in 60 seconds is 2 a second, so
    // the other 280 show as "2:20 left". With nothing done there is no rate to go by, and the text
    // stays empty.
    const std::string left = done > 0 && rate > 0 && done < total
                                 ? clock(static_cast<double>(total - done) / rate) + " left"
                                 : (done >= total ? clock(seconds) + " taken" : "");
    std::snprintf(figures, sizeof figures, " %zu/%zu %s  %.1f %s/s  %s", done, total, unit, rate, unit, left.c_str());
    // The bar keeps its width while the figures beside it change.
    const std::size_t barWidth = width >= 70 ? 30 : 10;
    // The min keeps a count above the total from making barWidth - filled wrap round. 120 of 400
    // on a bar of 30 fills 9, and a total of zero draws a full bar.
    const std::size_t filled = total > 0 ? barWidth * std::min(done, total) / total : barWidth;
    std::string bar;
    bar.reserve(barWidth + sizeof figures + 2);
    bar.push_back('[');
    bar.append(filled, '#');
    bar.append(barWidth - filled, '.');
    bar.push_back(']');
    bar.append(figures);
    return bar;
}

double Progress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::fileDone() {
    std::lock_guard lock(mutex_);
    ++done_;
}

void Progress::say(const std::string& line) {
    std::lock_guard lock(mutex_);
    // Clearing, printing and redrawing happen under one lock, so the ticker cannot draw a bar into
    // the middle of the message.
    clearLocked();
    std::fprintf(out_, "%s\n", line.c_str());
    if (terminal_ && !finished_) redrawLocked();
    std::fflush(out_);
}

void Progress::finish() {
    {
        std::lock_guard lock(mutex_);
        // The destructor calls this again after an explicit finish, and the second call must not
        // draw another bar.
        if (finished_) return;
        finished_ = true;
        if (terminal_) {
            redrawLocked();
            std::fputc('\n', out_);
            std::fflush(out_);
        }
    }
    // The lock is released by now: the ticker needs the mutex to wake and see finished_, so
    // joining while holding it would deadlock.
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void Progress::redrawLocked() {
    if (!terminal_) return;
    // The return moves to the start of the line and the escape erases what a longer earlier bar
    // left behind the new one.
    std::fprintf(out_, "\r%s\x1b[K", barText(done_, total_, elapsedSeconds(), BAR_COLUMNS, unit_).c_str());
    std::fflush(out_);
}

void Progress::clearLocked() {
    if (terminal_ && !finished_) std::fputs("\r\x1b[K", out_);
}

void Progress::tick() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
        redrawLocked();
        // The wait lets go of the mutex, so workers can count and print between redraws, and
        // finish ends it early.
        wake_.wait_for(lock, REDRAW_INTERVAL, [this] { return finished_; });
    }
}

}  // namespace tarn::smptool
