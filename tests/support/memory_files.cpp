// SPDX-License-Identifier: MIT
#include "support/memory_files.h"

#include "abi/toolkit_abi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace tarn::test::detail {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps files as shared byte vectors, with one table of names and one of open handles, both
// guarded by a single mutex. Opening ties a handle to the vector its name has at that moment.
// Reads, writes and seeks then go through the handle alone, each handle with its own position.
// Removing or replacing a name therefore leaves open handles working on the old bytes.
constexpr std::int32_t FIRST_HANDLE = 3;

struct OpenFile {
    std::shared_ptr<Bytes> data;  // shared with the name, and outlives it
    // Never negative, but it may lie past the end of the data, up to INT32_MAX.
    std::int64_t position = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;
    // The period the handle was opened in; closing compares it with the current one.
    std::uint64_t period = 0;
};

struct Files {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Bytes>> byName;
    std::map<std::int32_t, OpenFile> handles;
    std::int32_t nextHandle = FIRST_HANDLE;
    std::uint64_t period = 0;
    std::int64_t openInPeriod = 0;
};

Files& theFiles() {
    // Never destroyed: calls made while the process exits still find it.
    static Files& files = *new Files();
    return files;
}

}  // namespace

void addMemoryFile(const std::string& name, std::vector<std::uint8_t> bytes) {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    // Puts a new vector under the name instead of changing the old one, which handles opened
    // earlier may still be using.
    files.byName[name] = std::make_shared<Bytes>(std::move(bytes));
}

std::optional<std::vector<std::uint8_t>> memoryFileBytes(const std::string& name) {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    const auto found = files.byName.find(name);
    if (found == files.byName.end()) {
        return std::nullopt;
    }
    return *found->second;
}

void removeMemoryFiles() {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    files.byName.clear();
}

std::int32_t openMemoryFile(const char* name, std::int32_t accessFlags) {
    if (name == nullptr) {
        return -1;
    }
    OpenFile file;
    // The mode is settled before the tables are touched, so a refused mode neither creates nor
    // empties a file.
    switch (accessFlags & 0x3) {
        case KRN_O_RDONLY: file.readable = true; break;
        case KRN_O_WRONLY: file.writable = true; break;
        case KRN_O_RDWR: file.readable = file.writable = true; break;
        default: return -1;
    }
    file.append = (accessFlags & KRN_O_APPEND) != 0;

    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    auto found = files.byName.find(name);
    if (found == files.byName.end()) {
        if ((accessFlags & KRN_O_CREAT) == 0) {
            return -1;
        }
        found = files.byName.emplace(name, std::make_shared<Bytes>()).first;
    } else if ((accessFlags & KRN_O_CREAT) != 0 && (accessFlags & KRN_O_EXCL) != 0) {
        // Refused before the clearing below, so the existing file keeps its bytes.
        return -1;
    }
    // As the real kernel does, a file opened to be created is made anew.
    if ((accessFlags & (KRN_O_TRUNC | KRN_O_CREAT)) != 0) {
        // Empties the vector that earlier handles on this name also share. Their positions stay,
        // so they read 0 bytes until the file has grown past them again.
        found->second->clear();
    }
    file.data = found->second;
    file.period = files.period;
    // Closing does not give a number back, so within a period a closed handle is not found any
    // more, rather than reaching a file opened later.
    const std::int32_t handle = files.nextHandle++;
    files.handles.emplace(handle, std::move(file));
    ++files.openInPeriod;
    return handle;
}

std::int32_t readMemoryFile(std::int32_t handle, void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end() || !found->second.readable) {
        return 0;
    }
    OpenFile& file = found->second;
    const auto size = static_cast<std::int64_t>(file.data->size());
    // With 10 bytes, position 8 and count 5, this gives 2. At position 12 the difference is -2 and
    // is raised to 0, so nothing is copied.
    const std::int64_t got = std::clamp<std::int64_t>(size - file.position, 0, count);
    if (got > 0) {
        std::memcpy(buffer, file.data->data() + file.position, static_cast<std::size_t>(got));
        file.position += got;
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t writeMemoryFile(std::int32_t handle, const void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end() || !found->second.writable) {
        return 0;
    }
    OpenFile& file = found->second;
    if (file.append) {
        // Done for each write, so neither an earlier seek nor growth through another handle makes
        // an append overwrite data.
        file.position = static_cast<std::int64_t>(file.data->size());
    }
    // A file never grows past what a 32-bit position can reach.
    const std::int64_t put = std::min<std::int64_t>(count, INT32_MAX - file.position);
    // At position INT32_MAX no room is left. Closer than count to that limit, the write is
    // shortened instead of refused.
    if (put <= 0) {
        return 0;
    }
    const std::int64_t end = file.position + put;
    // Only grows the file: a write that ends inside the data keeps the bytes behind it.
    if (static_cast<std::int64_t>(file.data->size()) < end) {
        file.data->resize(static_cast<std::size_t>(end));  // zero-fills a gap left by seeking past the end
    }
    std::memcpy(file.data->data() + file.position, buffer, static_cast<std::size_t>(put));
    file.position = end;
    return static_cast<std::int32_t>(put);
}

std::int32_t seekMemoryFile(std::int32_t handle, std::int32_t offset, std::int32_t origin) {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end()) {
        return -1;
    }
    OpenFile& file = found->second;
    std::int64_t base;
    switch (origin) {
        case KRN_SEEK_SET: base = 0; break;
        case KRN_SEEK_CUR: base = file.position; break;
        case KRN_SEEK_END: base = static_cast<std::int64_t>(file.data->size()); break;
        default: return -1;
    }
    // Added in 64 bits, so the sum cannot overflow before the range check. In a 4-byte file,
    // offset -4 from the end gives 0, while -5 gives -1 and is refused with the position
    // unchanged.
    const std::int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) {
        return -1;
    }
    file.position = target;
    return static_cast<std::int32_t>(target);
}

std::int32_t closeMemoryFile(std::int32_t handle) {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end()) {
        return -1;
    }
    // Handles from an earlier period were dropped from the count when the new one started, so
    // closing them must not lower it.
    if (found->second.period == files.period) {
        --files.openInPeriod;
    }
    files.handles.erase(found);
    return 0;
}

std::int64_t openMemoryHandles() {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    return files.openInPeriod;
}

void startFilePeriod() {
    Files& files = theFiles();
    const std::lock_guard lock(files.mutex);
    files.byName.clear();
    ++files.period;
    files.openInPeriod = 0;
    // The map is ordered by handle, so its last key is the highest. With 3 and 7 still open the
    // next is 8, which keeps new numbers clear of both.
    files.nextHandle = files.handles.empty() ? FIRST_HANDLE : files.handles.rbegin()->first + 1;
}

}  // namespace tarn::test::detail
