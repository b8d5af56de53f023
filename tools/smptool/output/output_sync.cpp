// SPDX-License-Identifier: MIT
#include "tools/smptool/output/output_sync.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "toolkit/hostlib/disk_wait.h"
#include "tools/smptool/output/system_error.h"

namespace tarn::smptool {

namespace {

#ifdef _WIN32
bool flushFileNow(NativeFile file, const std::string&, std::string& error) {
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(file)) != 0) return true;
    error = systemError();
    return false;
}

// On Windows folderChanged queues nothing (FOLDERS_NEED_FLUSH is false), so this only gives
// SyncCalls a callable second member.
bool flushFolderNow(const std::string&, std::string&) { return true; }
#else
bool flushFileNow(NativeFile file, const std::string&, std::string& error) {
    // The data and the size that reads it back; times may wait.
    int status;
    // A signal can interrupt the call before the flush is done; EINTR is therefore tried again,
    // not reported as a failure.
    do {
        status = fdatasync(static_cast<int>(file));
    } while (status != 0 && errno == EINTR);
    if (status == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool flushFolderNow(const std::string& folder, std::string& error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int status;
    do {
        status = fsync(fd);
    } while (status != 0 && errno == EINTR);
    // A file system that cannot flush a folder (EINVAL) keeps its names
    // its own way: there is nothing more to ask of it.
    const bool flushed = status == 0 || errno == EINVAL;
    // The reason is read before close, which may overwrite errno.
    if (!flushed) error = std::strerror(errno);
    close(fd);
    return flushed;
}
#endif

}  // namespace

SyncCalls systemSyncCalls() { return {flushFileNow, flushFolderNow}; }

OutputSync::OutputSync(bool enabled, SyncCalls calls, std::size_t folderBatch)
    : enabled_(enabled), calls_(std::move(calls)), folderBatch_(folderBatch == 0 ? 1 : folderBatch) {}

// Reads only members that are fixed at construction, so workers flush their files side by side
// without taking the mutex.
bool OutputSync::flushFile(NativeFile file, const std::string& finalPath, std::string& error) const {
    if (!enabled_) return true;
    bool flushed;
    {
        const host::DiskWait wait;
        flushed = calls_.flushFile(file, finalPath, error);
    }
    if (flushed) return true;
    error = "cannot flush the output to disk: " + error;
    return false;
}

void OutputSync::folderChanged(const std::string& folder) {
    if (!enabled_ || !FOLDERS_NEED_FLUSH) return;
    std::set<std::string> due;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A bare file name has an empty parent path, and open("") would fail, so the current
        // folder is stored instead.
        pending_.insert(folder.empty() ? std::string(".") : folder);
        // Changes are counted, not distinct folders: with a batch of 256, the first 255 callers
        // return here and the 256th flushes, which is a single fsync if all the outputs share one
        // folder.
        if (++changesSinceFlush_ < folderBatch_) return;
        changesSinceFlush_ = 0;
        due.swap(pending_);
    }
    // Outside the lock: the other workers go on publishing meanwhile, and
    // a folder they change now is pending again for the next flush.
    flush(due);
}

// Failures are handed over and cleared, so each is reported once. Call it after the workers have
// finished: a grouped flush still running in one of them could add its failure after the list was
// taken.
std::vector<FolderFailure> OutputSync::flushFolders() {
    std::set<std::string> due;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        changesSinceFlush_ = 0;
        due.swap(pending_);
    }
    flush(due);
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FolderFailure> failures;
    failures.swap(failures_);
    return failures;
}

// Call without holding mutex_: it is taken here for each failure, and a std::mutex locked twice by
// one thread deadlocks. A failed folder does not stop the others and is not put back in pending_,
// so it is flushed again only after another change in it.
void OutputSync::flush(const std::set<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::string error;
        bool flushed;
        {
            const host::DiskWait wait;
            flushed = calls_.flushFolder(folder, error);
        }
        if (flushed) continue;
        const std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back({folder, error});
    }
}

}  // namespace tarn::smptool
