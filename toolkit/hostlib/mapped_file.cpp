// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/mapped_file.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace tarn::host {

// A file cut short by another program while it is mapped would fault on
// the pages past its new end; the hosts hold the file open from its
// identification on, so replacing it (the way writers publish a file) never
// does that, only truncating that very file in place.
MappedFile::MappedFile(std::int32_t handle, std::uint64_t size) {
    if (handle < 0 || size == 0 || size > SIZE_MAX) return;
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
    void* view = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, handle, 0);
    if (view == MAP_FAILED) return;
    // The decoder reads the stream once, front to back.
    madvise(view, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(view);
#endif
    size_ = static_cast<std::size_t>(size);
}

MappedFile::~MappedFile() {
    if (data_ == nullptr) return;
#if defined(_WIN32)
    UnmapViewOfFile(data_);
    CloseHandle(mapping_);
#else
    munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
}

}  // namespace tarn::host
