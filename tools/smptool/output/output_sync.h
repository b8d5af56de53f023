// SPDX-License-Identifier: MIT
// What makes a published output survive a power loss. A batch migrates
// archives whose originals may be deleted afterwards, and a rerun skips any
// output that exists, so a published name must never hold a partial file:
// the file's data is flushed to disk before it takes its name (then, after
// a power loss, the name is absent or the file complete), and the folder
// is flushed after it, so that the name itself lasts. Folder flushes are
// grouped, one per folder every few hundred outputs and at the end of the
// batch: until then a new name may be lost, never half there, and a rerun
// converts that file again. An output is done once its folder is flushed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarn::smptool {

// An open file: a POSIX descriptor, or a Windows HANDLE.
using NativeFile = std::intptr_t;

// Whether a new name needs its folder flushed to last. On Windows the move
// that publishes an output is asked to write through (MOVEFILE_WRITE_THROUGH,
// a logged NTFS metadata change that is on disk when the move returns), and
// a folder has no flush of its own there: the folder step is left out.
#ifdef _WIN32
constexpr bool FOLDERS_NEED_FLUSH = false;
#else
constexpr bool FOLDERS_NEED_FLUSH = true;
#endif

// The system calls, replaceable to watch them.
struct SyncCalls {
    // Makes the data of the file open as `file` durable; `finalPath` is the
    // name it is about to take. fdatasync on Linux, FlushFileBuffers on Windows.
    std::function<bool(NativeFile file, const std::string& finalPath, std::string& error)> flushFile;
    // Makes the names in `folder` durable: fsync of the folder.
    std::function<bool(const std::string& folder, std::string& error)> flushFolder;
};

SyncCalls systemSyncCalls();

struct FolderFailure {
    std::string folder;
    std::string reason;
};

// One per batch, shared by its workers.
class OutputSync {
public:
    static constexpr std::size_t DEFAULT_FOLDER_BATCH = 256;

    // Disabled (--no-sync, for scratch outputs) it calls nothing.
    explicit OutputSync(bool enabled = true, SyncCalls calls = systemSyncCalls(),
                        std::size_t folderBatch = DEFAULT_FOLDER_BATCH);
    OutputSync(const OutputSync&) = delete;
    OutputSync& operator=(const OutputSync&) = delete;

    bool enabled() const { return enabled_; }

    bool flushFile(NativeFile file, const std::string& finalPath, std::string& error) const;

    // A name in `folder` was added, replaced or removed. Every `folderBatch`
    // such changes, the caller flushes the folders changed so far.
    void folderChanged(const std::string& folder);

    // Flushes every folder changed since its last flush; the folders that
    // could not be flushed, here or in an earlier grouped flush.
    std::vector<FolderFailure> flushFolders();

private:
    void flush(const std::set<std::string>& folders);

    bool enabled_;
    SyncCalls calls_;
    std::size_t folderBatch_;
    std::mutex mutex_;
    std::set<std::string> pending_;
    std::size_t changesSinceFlush_ = 0;
    std::vector<FolderFailure> failures_;
};

}  // namespace tarn::smptool
