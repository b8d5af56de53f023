// SPDX-License-Identifier: MIT
// Outputs are written beside their real name and take it only once complete
// and flushed to disk, so that no reader ever sees a half-written file at
// the real name, whatever happens during the write, even a power loss.
//
// On Linux an output starts as a file with no name at all in its folder
// (O_TMPFILE): if the process dies, the kernel frees it and nothing is left
// behind. Where the file system has no such files (NFS, old kernels) and on
// Windows, it gets a hidden temporary name instead (temporary_names.h),
// which a later run on the same machine removes if its process has ended.
#pragma once

#include <string>

#include "tools/smptool/output/output_sync.h"
#include "tools/smptool/output/temporary_names.h"

namespace tarn::smptool {

enum class PublishResult { Published, AlreadyExists, Failed };

// Moves the complete temporary file to its real name. Without `overwrite`
// an existing file at the real name is kept, atomically (a file that
// appears between a check and the move is not replaced either). On any
// result but Published the temporary file is removed. `error` says why.
// `writeThrough` (Windows) returns only once the move is on disk.
PublishResult publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool overwrite,
                            std::string& error, bool writeThrough = false);

// Removes a temporary file after a failed write; a missing file is fine.
void discardOutput(const std::string& temporaryPath);

// Makes `folder` and its missing parents; each folder made is a new name
// in its parent, flushed with the batch's folders.
bool makeOutputFolder(const std::string& folder, OutputSync& sync, std::string& error);

class OutputFile {
public:
    enum class Kind { Unnamed, Named };

    // Starts the output that becomes `finalPath`: unnamed where the folder's
    // file system allows, else (or when `preferred` is Named) named.
    OutputFile(std::string finalPath, OutputSync& sync, Kind preferred = Kind::Unnamed);
    ~OutputFile();  // an output not published is discarded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Kind kind() const { return kind_; }

    // The name a writer opens and writes (it may create and truncate it):
    // the temporary name, or /proc/self/fd/N for an unnamed file, which
    // opens that same file.
    const std::string& writePath() const { return writePath_; }

    // Flushes the written file, gives it its real name (see publishOutput)
    // and marks its folder for the next folder flush.
    PublishResult publish(bool overwrite, std::string& error);

    void discard();

private:
    PublishResult publishUnnamed(bool overwrite, std::string& error);
    PublishResult publishNamed(bool overwrite, std::string& error);

    std::string finalPath_;
    OutputSync& sync_;
    Kind kind_ = Kind::Named;
    int unnamedFd_ = -1;
    std::string writePath_;
    bool finished_ = false;
};

}  // namespace tarn::smptool
