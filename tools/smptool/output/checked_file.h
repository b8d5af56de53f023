// SPDX-License-Identifier: MIT
// A file written through calls whose every result is checked: each write
// (a short one is carried on, EINTR retried), and the close, which is where
// a file system may first say it had no room. A writer that owns its file
// (qpdf's, the PDF writer's) writes through this, so that a full disk, a
// file-size limit or an I/O error fails the output instead of leaving it cut.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

namespace tarn::smptool {

// One of the pieces a gathered write takes.
struct FilePiece {
    const void* data = nullptr;
    std::size_t size = 0;
};

class CheckedFile {
public:
    // Creates `path`, or truncates the file it names, for writing.
    explicit CheckedFile(const std::string& path);
    ~CheckedFile();  // closes a file still open; the output has failed then
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // False when the file could not be opened, or once a write failed;
    // error() says why.
    bool ready() const { return error_.empty(); }

    // Writes all of `data`; false, with error(), on any failure, and every
    // later write fails too.
    bool write(const void* data, std::size_t size);

    // Writes the pieces one after the other, in one system call where the
    // system gathers them (writev): a writer's small objects gathered in
    // its buffer and a large stream of a page's go out together, the
    // stream from where it is, copied nowhere. As write() on failure.
    bool write(std::span<const FilePiece> pieces);

    // Flushes and closes; false, with error(), when that failed or any
    // write did.
    bool close();

    // The system's reason for the first failure.
    const std::string& error() const { return error_; }

private:
#ifdef _WIN32
    std::FILE* file_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string error_;
};

}  // namespace tarn::smptool
