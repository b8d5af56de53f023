// SPDX-License-Identifier: MIT
#include "tools/smptool/conversion/page_report.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/conversion/report_text.h"
#include "tools/smptool/pages/carry_decision.h"

namespace tarn::smptool {

namespace {

#ifdef _WIN32
int openAppending(const char* path) {
    return _wopen(host::systemPath(path).c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > 1u << 30 ? 1u << 30 : size));
}
int closeFd(int fd) { return _close(fd); }
long long fileSize(int fd) { return _lseeki64(fd, 0, SEEK_END); }
bool lastByte(int fd, long long size, char& byte) {
    return _lseeki64(fd, size - 1, SEEK_SET) == size - 1 && _read(fd, &byte, 1) == 1;
}
#else
int openAppending(const char* path) { return ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666); }
long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int closeFd(int fd) { return ::close(fd); }
long long fileSize(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}
bool lastByte(int fd, long long size, char& byte) { return ::pread(fd, &byte, 1, size - 1) == 1; }
#endif

}  // namespace

PageReport::~PageReport() { close(); }

bool PageReport::open(const std::string& path, std::string& error) {
    fd_ = openAppending(path.c_str());
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    // A run killed in the middle of a line (a power loss) leaves it cut:
    // the new lines start on a line of their own.
    const long long size = fileSize(fd_);
    char last = '\n';
    if (size > 0 && lastByte(fd_, size, last) && last != '\n') append("\n");
    return true;
}

std::string PageReport::line(const std::string& input, int page, const std::string& output, CarryAction action,
                             std::int32_t rowsLost, const std::string& reason) {
    std::string text = "{" + jsonTextFields("input", input) + ", \"page\": " + std::to_string(page) + ", " +
                       jsonTextFields("output", output) + ", \"action\": \"" + carryActionName(action) +
                       "\", \"rows_lost\": " + (rowsLost < 0 ? std::string("null") : std::to_string(rowsLost));
    if (!reason.empty()) text += ", \"reason\": " + jsonText(reason);
    return text + "}\n";
}

void PageReport::add(const std::string& input, int page, const std::string& output, CarryAction action,
                     std::int32_t rowsLost, const std::string& reason) {
    const std::string text = line(input, page, output, action, rowsLost, reason);
    const std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return;
    // Each line reaches the file as its page is done, so that a report of a
    // run that stops halfway still tells what was done.
    if (!append(text)) failed_ = true;
}

bool PageReport::append(const std::string& text) {
    // One write for the line: appends are whole on a local file system.
    // A write cut short goes on with the rest, which only a full disk does.
    for (std::size_t done = 0; done < text.size();) {
        const long long n = writeSome(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PageReport::close() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return !failed_;
    const bool closed = closeFd(fd_) == 0;
    fd_ = -1;
    return closed && !failed_;
}

}  // namespace tarn::smptool
