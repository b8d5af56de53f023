// SPDX-License-Identifier: MIT
// Outputs are written beside their real name and take it only once complete
// and flushed to disk, so that no reader ever sees a half-written file at
// the real name, whatever happens during the write, even a power loss.
//
// On Linux an output starts as a file with no name at all in its folder
// (O_TMPFILE): if the process dies, the kernel frees it and nothing is left
// behind. Where the file system has no such files (NFS, old kernels) and on
// Windows, it gets a hidden temporary name instead (temporary_names.h),
// locked by its writer for as long as it lives (temporary_lock.h), so that
// a later run removes it only once its writer has ended.
//
// An output for a stream (standard output, a device, a FIFO) is written to
// a private file with no name (owner only where a name cannot be avoided)
// and copied out.
#pragma once

#include <cstdio>
#include <string>

#include "tools/smptool/output/output_sync.h"
#include "tools/smptool/output/temporary_lock.h"
#include "tools/smptool/output/temporary_names.h"

namespace tarn::smptool {

enum class PublishResult { Published, AlreadyExists, Failed };

// What holds an output's name before it is written. Only a file (or a link
// to one) counts as an existing output. A character device, a block device
// or a FIFO is written into as a stream, never replaced (Linux; Windows has
// none at a user's path). A folder, a link to nothing or any other kind of
// file (a socket) means the output cannot be written there.
enum class OutputName { Free, File, Folder, Stream, Other };

struct OutputTarget {
    OutputName state = OutputName::Free;
    // Where the output goes: the name itself, or for a symbolic link the
    // file it names, which is replaced there rather than the link.
    std::string path;
    // File: its mode forbids this user to write into it, so that cp would
    // refuse it; replaced only when asked (--overwrite). Root writes into
    // any file: for root only a file no one may write is protected.
    bool writeProtected = false;
    std::string why;  // Folder, Other: in words to follow the output's name
};

OutputTarget outputTarget(const std::string& path);

// outputTarget's state; `why` says, for Folder and Other, in words to
// follow the output's name.
OutputName outputNameState(const std::string& path, std::string& why);

// Opens the device or FIFO at `path` (outputTarget said Stream) for writing
// into, as a shell's redirection does: never made, never truncated, and
// refused if something else has taken the name meanwhile. A FIFO's open
// waits for its reader. Null, with `error`, when it cannot be opened.
std::FILE* openOutputStream(const std::string& path, std::string& error);

// Moves the complete temporary file to its real name. Without `overwrite`
// an existing file at the real name is kept, atomically where the system
// allows (renameat2's no-replace move, else a hard link; only a file system
// with neither leaves a moment between the check and the move). A name
// taken by something that is not a file fails. On any result but Published
// the temporary file is removed. `error` says why. `writeThrough`
// (Windows) returns only once the move is on disk.
PublishResult publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool overwrite,
                            std::string& error, bool writeThrough = false);

// Removes a temporary file after a failed write; a missing file is fine.
void discardOutput(const std::string& temporaryPath);

// Makes `folder` and its missing parents; each folder made is a new name
// in its parent, flushed with the batch's folders.
bool makeOutputFolder(const std::string& folder, OutputSync& sync, std::string& error);

class OutputFile {
public:
    enum class Kind { Unnamed, Named, Stream };

    // Starts the output that becomes `finalPath`: unnamed where the folder's
    // file system allows, else (or when `preferred` is Named) named. With a
    // `stream`, the output is copied there on publishing instead, and
    // `finalPath` only names it.
    OutputFile(std::string finalPath, OutputSync& sync, Kind preferred = Kind::Unnamed, std::FILE* stream = nullptr);
    ~OutputFile();  // an output not published is discarded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when there is nowhere to write the output (a missing or
    // unwritable folder); `error()` then says why, about the output.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    Kind kind() const { return kind_; }

    // The name a writer opens and writes (it may create and truncate it):
    // the temporary name, or /proc/self/fd/N for an unnamed file, which
    // opens that same file.
    const std::string& writePath() const { return writePath_; }

    // A writer's `message` about writePath(), with the output's own name
    // `shownAs` where it names the hidden file.
    std::string inOutputTerms(std::string message, const std::string& shownAs) const;

    // Flushes the written file, gives it its real name (see publishOutput)
    // and marks its folder for the next folder flush; for a stream, copies
    // it out and flushes the stream. A file replaced (`overwrite`) hands
    // its permission bits to the new one: a private or write-protected
    // output stays so.
    PublishResult publish(bool overwrite, std::string& error);

    void discard();

private:
    PublishResult publishUnnamed(bool overwrite, std::string& error);
    PublishResult publishNamed(bool overwrite, std::string& error);
    PublishResult publishStream(std::string& error);
    void closeFile();

    std::string finalPath_;
    OutputSync& sync_;
    std::FILE* stream_ = nullptr;
    Kind kind_ = Kind::Named;
    // The unnamed file, or the named temporary held open for its lock.
    NativeFile file_ = NO_FILE;
    std::string writePath_;
    std::string scratchName_;  // a stream's scratch file where it must have a name
    std::string error_;
    bool finished_ = false;
};

}  // namespace tarn::smptool
