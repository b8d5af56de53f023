// SPDX-License-Identifier: MIT
#include "tools/smptool/output/checked_file.h"

#include <cerrno>
#include <climits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/output/system_error.h"

namespace tarn::smptool {

#ifdef _WIN32
CheckedFile::CheckedFile(const std::string& path) : file_(host::openUtf8File(path, "wb")) {
    if (file_ == nullptr) error_ = systemError();
}

CheckedFile::~CheckedFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool CheckedFile::write(const void* data, std::size_t size) {
    if (!error_.empty()) return false;
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, file_) == size) return true;
    error_ = systemError();
    return false;
}

bool CheckedFile::write(std::span<const FilePiece> pieces) {
    for (const FilePiece& piece : pieces) {
        if (!write(piece.data, piece.size)) return false;
    }
    return error_.empty();
}

bool CheckedFile::close() {
    if (file_ == nullptr) return error_.empty();
    const bool flushed = std::fflush(file_) == 0;
    if (!flushed && error_.empty()) error_ = systemError();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && error_.empty()) error_ = systemError();
    return error_.empty();
}
#else
// Truncated only when it holds something: an output starts as a new, empty
// file, and one opened with O_TRUNC is taken by ext4 for a file rewritten in
// place, whose data it starts writing to disk at the close (auto_da_alloc),
// on the thread that wrote it. The flush before the output takes its name
// writes that data anyway, on a thread that waits for the disk.
CheckedFile::CheckedFile(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) {
        error_ = systemError();
        return;
    }
    struct stat info;
    if (fstat(fd_, &info) != 0 || (info.st_size > 0 && ftruncate(fd_, 0) != 0)) {
        error_ = systemError();
        ::close(fd_);
        fd_ = -1;
    }
}

CheckedFile::~CheckedFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool CheckedFile::write(const void* data, std::size_t size) {
    // One piece of a gathered write: the same loop, the same checks.
    const FilePiece piece{data, size};
    return write(std::span<const FilePiece>(&piece, 1));
}

bool CheckedFile::write(std::span<const FilePiece> pieces) {
    if (!error_.empty()) return false;
    // The pieces still to write, from `first`, the first of them begun at
    // `done` bytes. writev takes at most IOV_MAX a call; writers hand a few.
    constexpr std::size_t MOST = 16;
    std::size_t first = 0;
    std::size_t done = 0;
    while (first < pieces.size()) {
        if (pieces[first].size == done) {
            ++first;
            done = 0;
            continue;
        }
        iovec vectors[MOST];
        int count = 0;
        for (std::size_t i = first; i < pieces.size() && count < static_cast<int>(MOST) && count < IOV_MAX; ++i) {
            const std::size_t skip = i == first ? done : 0;
            if (pieces[i].size == skip) continue;
            vectors[count].iov_base = const_cast<char*>(static_cast<const char*>(pieces[i].data) + skip);
            vectors[count].iov_len = pieces[i].size - skip;
            ++count;
        }
        const ssize_t written = ::writev(fd_, vectors, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing and says nothing is a device out of room.
            if (written == 0) errno = ENOSPC;
            error_ = systemError();
            return false;
        }
        // Past what was written, piece by piece.
        for (std::size_t left = static_cast<std::size_t>(written); left > 0 && first < pieces.size();) {
            const std::size_t rest = pieces[first].size - done;
            if (left < rest) {
                done += left;
                break;
            }
            left -= rest;
            ++first;
            done = 0;
        }
    }
    return true;
}

bool CheckedFile::close() {
    if (fd_ < 0) return error_.empty();
    // The descriptor is gone whatever close says (EINTR included): never
    // closed twice, and a failure of it is the output's.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed && error_.empty()) error_ = systemError();
    return error_.empty();
}
#endif

}  // namespace tarn::smptool
