// SPDX-License-Identifier: MIT
#include "tools/smptool/output/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/output/system_error.h"

namespace tarn::smptool {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t COPY_BUFFER = 1 << 16;

std::string folderOf(const std::string& path) {
    const fs::path parent = host::pathFromUtf8(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Why the output cannot be started in its folder, about the output.
std::string cannotStart(const std::string& finalPath, const std::string& reason) {
    std::error_code ignored;
    const std::string folder = folderOf(finalPath);
    if (!fs::is_directory(host::pathFromUtf8(folder), ignored))
        return "cannot write the output: there is no folder " + folder;
    return "cannot write the output in " + folder + ": " + reason;
}

// Publishing found the name taken: by an output (kept), or by something
// that fails this one.
PublishResult nameTaken(const std::string& finalPath, std::string& error) {
    std::string why;
    if (outputNameState(finalPath, why) == OutputName::File) return PublishResult::AlreadyExists;
    error = why.empty() ? std::string("the name was taken meanwhile") : why;
    return PublishResult::Failed;
}

// The system's reason a move to `finalPath` failed, in the words of
// outputNameState where the name is taken by what a file cannot replace.
std::string moveFailure(const std::string& finalPath) {
    const std::string reason = systemError();
    std::string why;
    return outputNameState(finalPath, why) == OutputName::Folder ? why : reason;
}

// Whether this user may not write into the file by its mode, as cp and rm
// tell it. Root may write into any file: for root (and on Windows, by the
// read-only attribute) it is a file no one may write.
bool isWriteProtected(const std::string& path, const fs::file_status& status) {
#ifdef _WIN32
    (void)path;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
#else
    constexpr fs::perms WRITE = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (geteuid() == 0) return (status.permissions() & WRITE) == fs::perms::none;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
#endif
}

// A file that replaces `finalPath` takes its permission bits (not set-id
// ones), as cp's copy into an existing file keeps them.
void keepModeOf(const std::string& finalPath, NativeFile file) {
#ifdef _WIN32
    (void)finalPath;
    (void)file;
#else
    struct stat info;
    if (stat(finalPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        fchmod(static_cast<int>(file), info.st_mode & 01777);
    }
#endif
}

#ifndef _WIN32
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether /proc/self/fd/N opens the file open as `fd`: the writers open
// their files by name. Once it has for one file it does for every file of
// the process, so the system is asked until then only, not once an output.
bool procNames(int fd) {
    static std::atomic<bool> seen{false};
    if (seen.load(std::memory_order_relaxed)) return true;
    struct stat info;
    if (stat(procPath(fd).c_str(), &info) != 0) return false;
    seen.store(true, std::memory_order_relaxed);
    return true;
}

// A new unnamed file in `folder` with `mode`, or -1 where there is none to
// be had (or no /proc to name it by).
int openUnnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
    // Not O_EXCL: that would forbid ever linking it to a name.
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (!procNames(fd)) {
        close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    (void)mode;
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

// While it lives, a write to a closed pipe on this thread fails with EPIPE
// instead of ending the process with SIGPIPE, so that the failure can be
// told; a SIGPIPE raised meanwhile is taken back before the mask is.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};
#endif

// A private scratch file for a stream's output, in the system's temporary
// folder: unnamed, or named for as short a time as the system allows;
// owner only either way, as it holds someone's document.
bool openScratch(NativeFile& file, std::string& writePath, std::string& name, std::string& error) {
    std::error_code failure;
    const fs::path folder = fs::temp_directory_path(failure);
    if (failure) {
        error = "no temporary folder: " + failure.message();
        return false;
    }
#ifdef _WIN32
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string path = temporaryNameFor((folder / "smptool-stdout").string());
        HANDLE handle = CreateFileW(host::systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error = path + ": " + systemError();
            return false;
        }
        file = reinterpret_cast<NativeFile>(handle);
        writePath = path;
        name = path;
        return true;
    }
    error = "no free temporary name";
    return false;
#else
    const int unnamed = openUnnamed(folder.string(), S_IRUSR | S_IWUSR);
    if (unnamed >= 0) {
        file = unnamed;
        writePath = procPath(unnamed);
        return true;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string path = temporaryNameFor((folder / "smptool-stdout").string());
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = path + ": " + systemError();
            return false;
        }
        file = fd;
        if (procNames(fd)) {
            // The writers reach it through /proc: the name can go at once.
            unlink(path.c_str());
            writePath = procPath(fd);
        } else {
            writePath = path;
            name = path;
        }
        return true;
    }
    error = "no free temporary name";
    return false;
#endif
}

// Copies the scratch file to `stream` from its start.
bool copyToStream(NativeFile file, const std::string& writePath, std::FILE* stream, const std::string& streamName,
                  std::string& error) {
    std::vector<char> buffer(COPY_BUFFER);
    const auto cannotWrite = [&error, &streamName] {
        error = "cannot write " + streamName + ": " + std::string(std::strerror(errno));
        return false;
    };
#ifdef _WIN32
    (void)file;
    _setmode(_fileno(stream), _O_BINARY);  // no line-end translation
    std::FILE* in = host::openUtf8File(writePath, "rb");
    if (in == nullptr) {
        error = "cannot read the output back: " + std::string(std::strerror(errno));
        return false;
    }
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
        if (std::fwrite(buffer.data(), 1, n, stream) != n) {
            std::fclose(in);
            return cannotWrite();
        }
    }
    const bool read = std::ferror(in) == 0;
    std::fclose(in);
    if (!read) {
        error = "cannot read the output back";
        return false;
    }
#else
    (void)writePath;
    const PipeSignalHeld held;
    for (off_t at = 0;;) {
        const ssize_t n = pread(static_cast<int>(file), buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the output back: " + systemError();
            return false;
        }
        if (n == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), stream) != static_cast<std::size_t>(n)) {
            return cannotWrite();
        }
        at += n;
    }
#endif
    if (std::fflush(stream) != 0) return cannotWrite();
    return true;
}

}  // namespace

OutputTarget outputTarget(const std::string& path) {
    OutputTarget target;
    target.path = path;
    std::error_code failure;
    const fs::file_status own = fs::symlink_status(host::pathFromUtf8(path), failure);
    if (!fs::exists(own)) return target;
    const fs::file_status status = fs::status(host::pathFromUtf8(path), failure);
    const bool link = fs::is_symlink(own);
    if (fs::is_regular_file(status)) {
        target.state = OutputName::File;
        if (link) {
            // Replacing the link would leave the file it names as it was.
            const fs::path named = fs::canonical(host::pathFromUtf8(path), failure);
            if (failure) {
                target.state = OutputName::Other;
                target.why = "the output's name is a symbolic link that cannot be followed: " + failure.message();
                return target;
            }
            target.path = host::utf8FromPath(named);
        }
        target.writeProtected = isWriteProtected(target.path, status);
        return target;
    }
    if (fs::is_directory(status)) {
        target.state = OutputName::Folder;
        target.why = "a folder has the output's name";
        return target;
    }
    target.state = OutputName::Other;
#ifndef _WIN32
    if (fs::is_character_file(status) || fs::is_block_file(status) || fs::is_fifo(status)) {
        target.state = OutputName::Stream;
        return target;
    }
    if (fs::is_socket(status)) {
        target.why = "the output's name is a socket, which cannot be written into";
        return target;
    }
#endif
    target.why = link && !fs::exists(status) ? "the output's name is a symbolic link to nothing"
                                             : "the output's name is taken by something that is not a file";
    return target;
}

OutputName outputNameState(const std::string& path, std::string& why) {
    OutputTarget target = outputTarget(path);
    why = std::move(target.why);
    return target.state;
}

std::FILE* openOutputStream(const std::string& path, std::string& error) {
#ifdef _WIN32
    (void)path;
    error = "devices are not written into here";
    return nullptr;
#else
    // Neither O_CREAT nor O_TRUNC: a file put at the name meanwhile is
    // opened unchanged, and then refused.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open it for writing: " + systemError();
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode))) {
        close(fd);
        error = "the output's name was taken by a file meanwhile";
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        error = "cannot open it for writing: " + systemError();
        close(fd);
    }
    return stream;
#endif
}

void discardOutput(const std::string& temporaryPath) {
#ifdef _WIN32
    DeleteFileW(host::systemPath(temporaryPath).c_str());
#else
    std::remove(temporaryPath.c_str());
#endif
}

PublishResult publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool overwrite,
                            std::string& error, bool writeThrough) {
#ifdef _WIN32
    const DWORD flags = (overwrite ? MOVEFILE_REPLACE_EXISTING : 0) | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
    // A read-only file (replaced only when asked, which the caller checked)
    // cannot be moved over while it is read-only; its replacement is made
    // read-only in its turn.
    const DWORD attributes =
        overwrite ? GetFileAttributesW(host::systemPath(finalPath).c_str()) : INVALID_FILE_ATTRIBUTES;
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (readOnly) SetFileAttributesW(host::systemPath(finalPath).c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (MoveFileExW(host::systemPath(temporaryPath).c_str(), host::systemPath(finalPath).c_str(), flags) != 0) {
        if (readOnly) {
            const DWORD now = GetFileAttributesW(host::systemPath(finalPath).c_str());
            if (now != INVALID_FILE_ATTRIBUTES)
                SetFileAttributesW(host::systemPath(finalPath).c_str(), now | FILE_ATTRIBUTE_READONLY);
        }
        return PublishResult::Published;
    }
    const DWORD code = GetLastError();
    if (readOnly) SetFileAttributesW(host::systemPath(finalPath).c_str(), attributes);
    if (!overwrite && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
        discardOutput(temporaryPath);
        return nameTaken(finalPath, error);
    }
    error = moveFailure(finalPath);
    discardOutput(temporaryPath);
    return PublishResult::Failed;
#else
    (void)writeThrough;  // the folder flush makes the move last
    if (overwrite) {
        if (std::rename(temporaryPath.c_str(), finalPath.c_str()) == 0) return PublishResult::Published;
        error = moveFailure(finalPath);
        discardOutput(temporaryPath);
        return PublishResult::Failed;
    }
    // The no-replace move, one step where the kernel and file system have it.
    if (renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) == 0) {
        return PublishResult::Published;
    }
    if (errno == EEXIST) {
        discardOutput(temporaryPath);
        return nameTaken(finalPath, error);
    }
    // EINVAL: this file system has no such move; ENOSYS: this kernel.
    if (errno == EINVAL || errno == ENOSYS) {
        // A hard link is made only if the name is free: the same move in two steps.
        if (link(temporaryPath.c_str(), finalPath.c_str()) == 0) {
            discardOutput(temporaryPath);
            return PublishResult::Published;
        }
        if (errno == EEXIST) {
            discardOutput(temporaryPath);
            return nameTaken(finalPath, error);
        }
        // File systems with neither: check, then move. A file made at the
        // name between the two is replaced (the README says so).
        if (errno == EPERM || errno == ENOTSUP || errno == EXDEV || errno == EMLINK) {
            std::string why;
            if (outputNameState(finalPath, why) != OutputName::Free) {
                discardOutput(temporaryPath);
                return nameTaken(finalPath, error);
            }
            if (std::rename(temporaryPath.c_str(), finalPath.c_str()) == 0) return PublishResult::Published;
        }
    }
    error = moveFailure(finalPath);
    discardOutput(temporaryPath);
    return PublishResult::Failed;
#endif
}

bool makeOutputFolder(const std::string& folder, OutputSync& sync, std::string& error) {
    if (folder.empty()) return true;
    std::vector<fs::path> missing;
    std::error_code failure;
    for (fs::path path = host::pathFromUtf8(folder); !path.empty() && !fs::is_directory(path, failure);
         path = path.parent_path()) {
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

OutputFile::OutputFile(std::string finalPath, OutputSync& sync, Kind preferred, std::FILE* stream)
    : finalPath_(std::move(finalPath)), sync_(sync), stream_(stream) {
    if (stream_ != nullptr) {
        kind_ = Kind::Stream;
        std::string error;
        if (!openScratch(file_, writePath_, scratchName_, error)) error_ = "cannot keep the output: " + error;
        return;
    }
#ifndef _WIN32
    if (preferred == Kind::Unnamed) {
        // Any refusal (EOPNOTSUPP, EISDIR, EINVAL from file systems and
        // kernels without unnamed files, or an unwritable folder) falls back
        // to the named file, whose creation then says what is wrong.
        const int fd = openUnnamed(folderOf(finalPath_), 0666);
        if (fd >= 0) {
            // Unlocked: no cleanup can see a file without a name. One that
            // is to replace its output takes its lock before it takes a
            // temporary name (publishUnnamed).
            kind_ = Kind::Unnamed;
            file_ = fd;
            writePath_ = procPath(fd);
            return;
        }
    }
#else
    (void)preferred;
#endif
    kind_ = Kind::Named;
    HeldTemporary held;
    std::string error;
    if (!createHeldTemporary(finalPath_, held, error)) {
        error_ = cannotStart(finalPath_, error);
        finished_ = true;
        return;
    }
    file_ = held.file;
    writePath_ = held.path;
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::inOutputTerms(std::string message, const std::string& shownAs) const {
    if (writePath_.empty()) return message;
    for (std::size_t at = 0; (at = message.find(writePath_, at)) != std::string::npos; at += shownAs.size()) {
        message.replace(at, writePath_.size(), shownAs);
    }
    return message;
}

void OutputFile::closeFile() {
    closeNativeFile(file_);
    file_ = NO_FILE;
}

void OutputFile::discard() {
    if (finished_) return;
    finished_ = true;
    // A named temporary loses its name while still locked, so that no
    // cleanup ever finds it unlocked under its name.
    if (kind_ == Kind::Named) discardOutput(writePath_);
    closeFile();  // the kernel frees a file with no name
    if (!scratchName_.empty()) discardOutput(scratchName_);
}

PublishResult OutputFile::publish(bool overwrite, std::string& error) {
    if (finished_) {
        error = ready() ? "the output was already put in place or discarded" : error_;
        return PublishResult::Failed;
    }
    PublishResult result = PublishResult::Failed;
    switch (kind_) {
        case Kind::Unnamed: result = publishUnnamed(overwrite, error); break;
        case Kind::Named: result = publishNamed(overwrite, error); break;
        case Kind::Stream: return publishStream(error);
    }
    if (result == PublishResult::Published) sync_.folderChanged(folderOf(finalPath_));
    return result;
}

PublishResult OutputFile::publishStream(std::string& error) {
    // "-" is standard output; a device or FIFO is named by the message.
    const bool copied =
        copyToStream(file_, writePath_, stream_, finalPath_ == "-" ? "standard output" : "into it", error);
    discard();
    return copied ? PublishResult::Published : PublishResult::Failed;
}

PublishResult OutputFile::publishNamed(bool overwrite, std::string& error) {
    finished_ = true;
    if (overwrite) keepModeOf(finalPath_, file_);
    if (!sync_.flushFile(file_, finalPath_, error)) {
        discardOutput(writePath_);
        closeFile();
        return PublishResult::Failed;
    }
    // The lock stays until the temporary has its real name or is gone.
    const PublishResult result = publishOutput(writePath_, finalPath_, overwrite, error, sync_.enabled());
    closeFile();
    return result;
}

PublishResult OutputFile::publishUnnamed(bool overwrite, std::string& error) {
#ifdef _WIN32
    (void)overwrite;
    error = "no unnamed files here";
    return PublishResult::Failed;
#else
    struct Closer {
        OutputFile& output;
        ~Closer() { output.closeFile(); }
    } closer{*this};
    finished_ = true;
    const int fd = static_cast<int>(file_);
    if (overwrite) keepModeOf(finalPath_, file_);
    if (!sync_.flushFile(fd, finalPath_, error)) return PublishResult::Failed;
    if (!overwrite) {
        // The link fails if the name is taken: the no-replace move.
        if (linkUnnamed(fd, finalPath_)) return PublishResult::Published;
        if (errno == EEXIST) return nameTaken(finalPath_, error);
        error = systemError();
        return PublishResult::Failed;
    }
    // Replacing takes a rename, and a rename needs a name to move: a
    // temporary one, locked before it is given, which a kill between the
    // two steps leaves for the next run to remove.
    lockForWriter(fd);
    std::string temporary = temporaryNameFor(finalPath_);
    for (int attempt = 0; !linkUnnamed(fd, temporary); ++attempt) {
        if (errno != EEXIST || attempt == 3) {
            error = systemError();
            return PublishResult::Failed;
        }
        temporary = temporaryNameFor(finalPath_);
    }
    if (std::rename(temporary.c_str(), finalPath_.c_str()) == 0) return PublishResult::Published;
    error = moveFailure(finalPath_);
    discardOutput(temporary);
    return PublishResult::Failed;
#endif
}

}  // namespace tarn::smptool
