// SPDX-License-Identifier: MIT
#include "tools/smptool/output/temporary_names.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace tarn::smptool {

namespace {

namespace fs = std::filesystem;

constexpr const char* MARK = ".smptool-";
constexpr const char* SUFFIX = ".tmp";

std::atomic<unsigned long> temporaryCounter{0};

long ownProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

std::string rawHostName() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size) == 0) return {};
    return std::string(name, size);
#else
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
#endif
}

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 18) return false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

}  // namespace

const std::string& temporaryHostName() {
    static const std::string name = [] {
        std::string host = rawHostName();
        for (char& c : host) {
            const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
            if (!kept) c = '_';
        }
        return host.empty() ? std::string("unknown-host") : host;
    }();
    return name;
}

std::string temporaryNameFor(const std::string& finalPath) {
    const fs::path path(finalPath);
    // Built by appending: g++ 12 at -O3 warns falsely on "." + string.
    std::string name(1, '.');
    name.append(path.filename().string());
    name.append(MARK);
    name.append(temporaryHostName());
    name.push_back('-');
    name.append(std::to_string(ownProcessId()));
    name.push_back('-');
    name.append(std::to_string(temporaryCounter.fetch_add(1) + 1));
    name.append(SUFFIX);
    return (path.parent_path() / name).string();
}

std::optional<TemporaryOwner> temporaryOwner(const std::string& fileName) {
    const std::size_t suffixLength = std::char_traits<char>::length(SUFFIX);
    if (fileName.size() < 2 || fileName[0] != '.' || fileName.size() <= suffixLength ||
        fileName.compare(fileName.size() - suffixLength, suffixLength, SUFFIX) != 0) {
        return std::nullopt;
    }
    // The output's own name may hold the mark too: the last one counts.
    // Host names may hold '-', so the process and counter are read from the end.
    const std::string body = fileName.substr(0, fileName.size() - suffixLength);
    const std::size_t mark = body.rfind(MARK);
    if (mark == std::string::npos || mark == 0) return std::nullopt;
    const std::string owner = body.substr(mark + std::char_traits<char>::length(MARK));
    const std::size_t counterDash = owner.rfind('-');
    if (counterDash == std::string::npos || !allDigits(owner.substr(counterDash + 1))) return std::nullopt;
    const std::size_t processDash = owner.rfind('-', counterDash == 0 ? 0 : counterDash - 1);
    if (processDash == std::string::npos || processDash == 0) return std::nullopt;
    const std::string process = owner.substr(processDash + 1, counterDash - processDash - 1);
    if (!allDigits(process)) return std::nullopt;
    return TemporaryOwner{owner.substr(0, processDash), std::stol(process)};
}

bool processRuns(long processId) {
    if (processId <= 0) return true;  // never a process of ours: leave its files alone
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) == 0 || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    if (processId > INT32_MAX) return false;
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
#endif
}

StaleTemporaries removeStaleTemporaries(const std::string& root) {
    StaleTemporaries result;
    std::error_code failure;
    if (!fs::is_directory(root, failure)) return result;
    const long self = ownProcessId();
    // Unreadable folders are passed over: the batch says so when it writes there.
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, failure);
    for (const fs::recursive_directory_iterator end; !failure && walk != end; walk.increment(failure)) {
        // The walk does not follow links, and a link is never one of our files.
        std::error_code linkCheck;
        if (walk->is_symlink(linkCheck)) continue;
        const std::optional<TemporaryOwner> owner = temporaryOwner(walk->path().filename().string());
        if (!owner || owner->host != temporaryHostName() || owner->processId == self || processRuns(owner->processId)) {
            continue;
        }
        std::error_code removal;
        if (fs::remove(walk->path(), removal)) {
            result.removed.push_back(walk->path().string());
        } else if (removal) {
            result.failed.emplace_back(walk->path().string(), removal.message());
        }
    }
    return result;
}

}  // namespace tarn::smptool
