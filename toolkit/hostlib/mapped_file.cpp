// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "toolkit/hostlib/disk_wait.h"

namespace tarn::host {
namespace {

// Buffers small files are read into, kept between files so that reading the
// next is neither an allocation nor, for the larger ones, a mapping of the
// allocator's. A view takes one and gives it back; a few are kept. A pool
// rather than one buffer a thread: an object of a thread's own with a
// destructor is not safe to end with its thread in every C++ run time
// (MinGW's ends thread storage before such destructors run).
class BufferPool {
public:
    std::vector<std::uint8_t> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.empty()) return {};
        std::vector<std::uint8_t> buffer = std::move(kept_.back());
        kept_.pop_back();
        return buffer;
    }
    void give(std::vector<std::uint8_t>&& buffer) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.size() < KEPT) kept_.push_back(std::move(buffer));
    }

private:
    // Enough for a batch's threads each to hold one.
    static constexpr std::size_t KEPT = 64;
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> kept_;
};

BufferPool& bufferPool() {
    static BufferPool pool;
    return pool;
}

// Reads `size` bytes from the start of the file; false when it holds fewer.
// The handle's position is left as it was.
bool readFully(std::int32_t handle, std::uint8_t* into, std::size_t size) {
    // Source files are seldom in the cache when an archive is migrated.
    const DiskWait wait;
#if defined(_WIN32)
    const __int64 position = _telli64(handle);
    if (position < 0 || _lseeki64(handle, 0, SEEK_SET) < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const int got = _read(handle, into + done, static_cast<unsigned>(std::min<std::size_t>(size - done, 1u << 30)));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    _lseeki64(handle, position, SEEK_SET);
    return done == size;
#else
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(handle, into + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
#endif
}

}  // namespace

MappedFile::MappedFile(std::int32_t handle, std::uint64_t size) {
    if (handle < 0 || size == 0 || size > SIZE_MAX) return;
    if (size <= READ_LIMIT) {
        if (read(handle, static_cast<std::size_t>(size))) size_ = static_cast<std::size_t>(size);
        return;
    }
    map(handle, static_cast<std::size_t>(size));
}

bool MappedFile::read(std::int32_t handle, std::size_t size) {
    buffer_ = bufferPool().take();
    try {
        if (buffer_.size() < size) buffer_.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A file cut short since it was weighed reads as unavailable, as a
    // refused mapping does.
    if (!readFully(handle, buffer_.data(), size)) return false;
    data_ = buffer_.data();
    return true;
}

// A file cut short by another program while it is mapped would fault on
// the pages past its new end; the hosts hold the file open from its
// identification on, so replacing it (the way writers publish a file) never
// does that, only truncating that very file in place.
void MappedFile::map(std::int32_t handle, std::size_t size) {
#if defined(_WIN32)
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    if (file == INVALID_HANDLE_VALUE) return;
    mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ == nullptr) return;
    void* view = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    if (view == nullptr) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
        return;
    }
    data_ = static_cast<const std::uint8_t*>(view);
#else
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handle, 0);
    if (view == MAP_FAILED) return;
    // The decoder reads the stream once, front to back.
    madvise(view, size, MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(view);
#endif
    mapped_ = true;
    size_ = size;
}

MappedFile::~MappedFile() {
    if (!mapped_) {
        if (buffer_.capacity() > 0) bufferPool().give(std::move(buffer_));
        return;
    }
#if defined(_WIN32)
    UnmapViewOfFile(data_);
    CloseHandle(mapping_);
#else
    munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
}

}  // namespace tarn::host
