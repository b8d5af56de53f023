// SPDX-License-Identifier: MIT
// A read-only view of an open file's bytes. A large file is mapped rather
// than read: a host that takes a coded stream straight from it touches only
// the pages the decoder reads, whatever the file's size, and holds none of
// it as its own memory. A small one is read into a buffer kept for the next
// file: mapping and unmapping take the process's address-space lock, for
// which the threads of a batch, each mapping a page a millisecond, would
// otherwise queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::host {

class MappedFile {
public:
    // Files up to this size are read, larger ones mapped.
    static constexpr std::uint64_t READ_LIMIT = 8u << 20;

    MappedFile() = default;
    // The first `size` bytes of the file open as the kernel's `handle`
    // (which stays the caller's); not available (ok() false) when the system
    // refuses, when the file holds fewer bytes, or for an empty file.
    MappedFile(std::int32_t handle, std::uint64_t size);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    bool ok() const { return data_ != nullptr; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    bool read(std::int32_t handle, std::size_t size);
    void map(std::int32_t handle, std::size_t size);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    // The bytes of a small file, in a buffer taken from the kept ones and
    // given back when the view ends.
    std::vector<std::uint8_t> buffer_;
    bool mapped_ = false;
#if defined(_WIN32)
    void* mapping_ = nullptr;
#endif
};

}  // namespace tarn::host
