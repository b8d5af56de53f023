// SPDX-License-Identifier: MIT
#include "tools/smptool/output/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/smptool/output/system_error.h"

namespace tarn::smptool {

namespace {

namespace fs = std::filesystem;

std::string folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Flushes the file at `path` through a handle of its own: the writers open
// and close their files by name.
bool flushNamedFile(const std::string& path, const std::string& finalPath, const OutputSync& sync, std::string& error) {
    if (!sync.enabled()) return true;
#ifdef _WIN32
    // FlushFileBuffers needs a handle that may write.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot flush the output to disk: " + systemError();
        return false;
    }
    const bool flushed = sync.flushFile(reinterpret_cast<NativeFile>(file), finalPath, error);
    CloseHandle(file);
    return flushed;
#else
    // Linux flushes a file through any descriptor, a read-only one too (the
    // file may have been made without write permission).
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot flush the output to disk: " + systemError();
        return false;
    }
    const bool flushed = sync.flushFile(fd, finalPath, error);
    close(fd);
    return flushed;
#endif
}

#ifndef _WIN32
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new unnamed file in `folder`, or -1 where there is none to be had.
int openUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    // Not O_EXCL: that would forbid ever linking it to a name.
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // The writers open it by name; without /proc there is no name to give.
    struct stat info;
    if (stat(procPath(fd).c_str(), &info) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

// Gives the unnamed file open as `fd` the name `path`, only if it is free.
bool linkUnnamed(int fd, const std::string& path) {
    if (linkat(AT_FDCWD, procPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
#ifdef AT_EMPTY_PATH
    // Without /proc; this form needs the right to read any file (CAP_DAC_READ_SEARCH).
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    errno = ENOENT;
#endif
    return false;
}
#endif

}  // namespace

void discardOutput(const std::string& temporaryPath) { std::remove(temporaryPath.c_str()); }

PublishResult publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool overwrite,
                            std::string& error, bool writeThrough) {
#ifdef _WIN32
    const DWORD flags = (overwrite ? MOVEFILE_REPLACE_EXISTING : 0) | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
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
    (void)writeThrough;  // the folder flush makes the move last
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
        if (fs::exists(finalPath, ignored)) {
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

bool makeOutputFolder(const std::string& folder, OutputSync& sync, std::string& error) {
    if (folder.empty()) return true;
    std::vector<fs::path> missing;
    std::error_code failure;
    for (fs::path path(folder); !path.empty() && !fs::is_directory(path, failure); path = path.parent_path()) {
        missing.push_back(path);
        if (path == path.parent_path()) break;
    }
    for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
        if (fs::create_directory(*path, failure)) {
            sync.folderChanged(folderOf(path->string()));
        } else if (!fs::is_directory(*path)) {  // another worker may have made it at the same moment
            error = "cannot make the folder " + path->string() + ": " +
                    (failure ? failure.message() : std::string("a file has that name"));
            return false;
        }
    }
    return true;
}

OutputFile::OutputFile(std::string finalPath, OutputSync& sync, Kind preferred)
    : finalPath_(std::move(finalPath)), sync_(sync) {
#ifndef _WIN32
    if (preferred == Kind::Unnamed) {
        // Any refusal (EOPNOTSUPP, EISDIR, EINVAL from file systems and
        // kernels without unnamed files, or an unwritable folder) falls back
        // to the named file, whose writer then says what is wrong.
        unnamedFd_ = openUnnamed(folderOf(finalPath_));
        if (unnamedFd_ >= 0) {
            kind_ = Kind::Unnamed;
            writePath_ = procPath(unnamedFd_);
            return;
        }
    }
#else
    (void)preferred;
#endif
    kind_ = Kind::Named;
    writePath_ = temporaryNameFor(finalPath_);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (finished_) return;
    finished_ = true;
#ifndef _WIN32
    if (kind_ == Kind::Unnamed) {
        close(unnamedFd_);  // the kernel frees a file with no name
        return;
    }
#endif
    discardOutput(writePath_);
}

PublishResult OutputFile::publish(bool overwrite, std::string& error) {
    if (finished_) {
        error = "the output was already put in place or discarded";
        return PublishResult::Failed;
    }
    const PublishResult result =
        kind_ == Kind::Unnamed ? publishUnnamed(overwrite, error) : publishNamed(overwrite, error);
    if (result == PublishResult::Published) sync_.folderChanged(folderOf(finalPath_));
    return result;
}

PublishResult OutputFile::publishNamed(bool overwrite, std::string& error) {
    finished_ = true;
    if (!flushNamedFile(writePath_, finalPath_, sync_, error)) {
        discardOutput(writePath_);
        return PublishResult::Failed;
    }
    return publishOutput(writePath_, finalPath_, overwrite, error, sync_.enabled());
}

PublishResult OutputFile::publishUnnamed(bool overwrite, std::string& error) {
#ifdef _WIN32
    (void)overwrite;
    error = "no unnamed files here";
    return PublishResult::Failed;
#else
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{unnamedFd_};
    finished_ = true;
    if (!sync_.flushFile(unnamedFd_, finalPath_, error)) return PublishResult::Failed;
    if (!overwrite) {
        // The link fails if the name is taken: the no-replace move.
        if (linkUnnamed(unnamedFd_, finalPath_)) return PublishResult::Published;
        if (errno == EEXIST) return PublishResult::AlreadyExists;
        error = systemError();
        return PublishResult::Failed;
    }
    // Replacing takes a rename, and a rename needs a name to move: a
    // temporary one, which a kill between the two steps leaves for the next
    // run to remove.
    std::string temporary = temporaryNameFor(finalPath_);
    for (int attempt = 0; !linkUnnamed(unnamedFd_, temporary); ++attempt) {
        if (errno != EEXIST || attempt == 3) {
            error = systemError();
            return PublishResult::Failed;
        }
        temporary = temporaryNameFor(finalPath_);
    }
    if (std::rename(temporary.c_str(), finalPath_.c_str()) == 0) return PublishResult::Published;
    error = systemError();
    discardOutput(temporary);
    return PublishResult::Failed;
#endif
}

}  // namespace tarn::smptool
