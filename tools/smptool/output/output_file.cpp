// SPDX-License-Identifier: MIT
#include "tools/smptool/output/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarn::smptool {

namespace {

std::atomic<unsigned long> temporaryCounter{0};

long processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

std::string systemError() {
#ifdef _WIN32
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
#else
    return std::strerror(errno);
#endif
}

}  // namespace

std::string temporaryNameFor(const std::string& finalPath) {
    const std::filesystem::path path(finalPath);
    // Built by appending: g++ 12 at -O3 warns falsely on "." + string.
    std::string name(1, '.');
    name.append(path.filename().string());
    name.append(".smptool-");
    name.append(std::to_string(processId()));
    name.push_back('-');
    name.append(std::to_string(temporaryCounter.fetch_add(1) + 1));
    name.append(".tmp");
    return (path.parent_path() / name).string();
}

void discardOutput(const std::string& temporaryPath) { std::remove(temporaryPath.c_str()); }

PublishResult publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool overwrite,
                            std::string& error) {
#ifdef _WIN32
    const DWORD flags = overwrite ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExA(temporaryPath.c_str(), finalPath.c_str(), flags) != 0) return PublishResult::Published;
    const DWORD code = GetLastError();
    if (!overwrite && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
        discardOutput(temporaryPath);
        return PublishResult::AlreadyExists;
    }
    error = systemError();
    discardOutput(temporaryPath);
    return PublishResult::Failed;
#else
    if (overwrite) {
        if (std::rename(temporaryPath.c_str(), finalPath.c_str()) == 0) return PublishResult::Published;
        error = systemError();
        discardOutput(temporaryPath);
        return PublishResult::Failed;
    }
    // A hard link is made only if the name is free: the no-replace move.
    if (link(temporaryPath.c_str(), finalPath.c_str()) == 0) {
        discardOutput(temporaryPath);
        return PublishResult::Published;
    }
    if (errno == EEXIST) {
        discardOutput(temporaryPath);
        return PublishResult::AlreadyExists;
    }
    // File systems without hard links: check, then move.
    if (errno == EPERM || errno == ENOTSUP || errno == EXDEV || errno == EMLINK) {
        std::error_code ignored;
        if (std::filesystem::exists(finalPath, ignored)) {
            discardOutput(temporaryPath);
            return PublishResult::AlreadyExists;
        }
        if (std::rename(temporaryPath.c_str(), finalPath.c_str()) == 0) return PublishResult::Published;
    }
    error = systemError();
    discardOutput(temporaryPath);
    return PublishResult::Failed;
#endif
}

}  // namespace tarn::smptool
