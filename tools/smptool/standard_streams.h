// SPDX-License-Identifier: MIT
// '-' for convert's input. The readers work on named files (the module
// opens its file itself, libtiff seeks), so standard input is first spooled
// to a private temporary file. (An output for standard output is written
// through a private unnamed file too: OutputFile's stream kind.)
#pragma once

#include <cstdio>
#include <string>

namespace tarn::smptool {

// A private file in the system's temporary folder that is removed when this
// goes. On Linux it has no name at all (O_TMPFILE, or a name removed at
// once), only /proc/self/fd/N, so that not even a killed process leaves it
// behind; elsewhere it is a named file, owner only, removed on destruction.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Makes the file, readable by its owner only. False, with `error`, when
    // it cannot be.
    bool make(const char* purpose, std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int unnamed_ = -1;  // the descriptor that keeps an unnamed file alive
};

// Copies all of `in` (standard input) into `file`.
bool spoolInto(std::FILE* in, const TemporaryFile& file, std::string& error);

}  // namespace tarn::smptool
