// SPDX-License-Identifier: MIT
// A read-only view of an open file's bytes, mapped rather than read: a host
// that takes a coded stream straight from a file touches only the pages the
// decoder reads, whatever the file's size, and holds none of it as its own
// memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn::host {

class MappedFile {
public:
    MappedFile() = default;
    // The first `size` bytes of the file open as the kernel's `handle`
    // (which stays the caller's); not mapped (ok() false) when the system
    // refuses, or for an empty file.
    MappedFile(std::int32_t handle, std::uint64_t size);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    bool ok() const { return data_ != nullptr; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
#if defined(_WIN32)
    void* mapping_ = nullptr;
#endif
};

}  // namespace tarn::host
