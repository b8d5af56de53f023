// SPDX-License-Identifier: MIT
// '-' for convert's input or output. The readers and writers work on named
// files (the module opens its file itself, libtiff and qpdf seek), so
// standard input is first spooled to a private temporary file, and an
// output for standard output is written to one and then copied out.
#pragma once

#include <cstdio>
#include <string>

namespace tarn::smptool {

// A file in the system's temporary folder that is removed when this goes.
// Made with `create` on Linux, it has no name at all (O_TMPFILE), only
// /proc/self/fd/N, so that not even a killed process leaves it behind;
// otherwise, or where the file system refuses unnamed files, it is a named
// file removed on destruction.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // A fresh name; with `create` the file is made, readable by its owner
    // only. False, with `error`, when it cannot be.
    bool make(const char* purpose, bool create, std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int unnamed_ = -1;  // the descriptor that keeps an unnamed file alive
};

// Copies all of `in` (standard input) into `file`, made with create.
bool spoolInto(std::FILE* in, const TemporaryFile& file, std::string& error);
// Copies the file at `path` to `out` (standard output) and flushes it.
bool copyOut(const std::string& path, std::FILE* out, std::string& error);

}  // namespace tarn::smptool
