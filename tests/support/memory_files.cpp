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

constexpr std::int32_t kFirstHandle = 3;

struct OpenFile {
    std::shared_ptr<Bytes> data;  // shared with the name, and outlives it
    std::int64_t position = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;
    std::uint64_t period = 0;
};

struct Files {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Bytes>> byName;
    std::map<std::int32_t, OpenFile> handles;
    std::int32_t nextHandle = kFirstHandle;
    std::uint64_t period = 0;
    std::int64_t openInPeriod = 0;
};

Files& the_files() {
    // Never destroyed: calls made while the process exits still find it.
    static Files& files = *new Files();
    return files;
}

}  // namespace

void add_memory_file(const std::string& name, std::vector<std::uint8_t> bytes) {
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    files.byName[name] = std::make_shared<Bytes>(std::move(bytes));
}

std::optional<std::vector<std::uint8_t>> memory_file_bytes(const std::string& name) {
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    const auto found = files.byName.find(name);
    if (found == files.byName.end()) {
        return std::nullopt;
    }
    return *found->second;
}

void remove_memory_files() {
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    files.byName.clear();
}

std::int32_t open_memory_file(const char* name, std::int32_t accessFlags) {
    if (name == nullptr) {
        return -1;
    }
    OpenFile file;
    switch (accessFlags & 0x3) {
        case KRN_O_RDONLY: file.readable = true; break;
        case KRN_O_WRONLY: file.writable = true; break;
        case KRN_O_RDWR: file.readable = file.writable = true; break;
        default: return -1;
    }
    file.append = (accessFlags & KRN_O_APPEND) != 0;

    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    auto found = files.byName.find(name);
    if (found == files.byName.end()) {
        if ((accessFlags & KRN_O_CREAT) == 0) {
            return -1;
        }
        found = files.byName.emplace(name, std::make_shared<Bytes>()).first;
    } else if ((accessFlags & KRN_O_CREAT) != 0 && (accessFlags & KRN_O_EXCL) != 0) {
        return -1;
    }
    // As the real kernel does, a file opened to be created is made anew.
    if ((accessFlags & (KRN_O_TRUNC | KRN_O_CREAT)) != 0) {
        found->second->clear();
    }
    file.data = found->second;
    file.period = files.period;
    const std::int32_t handle = files.nextHandle++;
    files.handles.emplace(handle, std::move(file));
    ++files.openInPeriod;
    return handle;
}

std::int32_t read_memory_file(std::int32_t handle, void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end() || !found->second.readable) {
        return 0;
    }
    OpenFile& file = found->second;
    const auto size = static_cast<std::int64_t>(file.data->size());
    const std::int64_t got = std::clamp<std::int64_t>(size - file.position, 0, count);
    if (got > 0) {
        std::memcpy(buffer, file.data->data() + file.position, static_cast<std::size_t>(got));
        file.position += got;
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t write_memory_file(std::int32_t handle, const void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end() || !found->second.writable) {
        return 0;
    }
    OpenFile& file = found->second;
    if (file.append) {
        file.position = static_cast<std::int64_t>(file.data->size());
    }
    // A file never grows past what a 32-bit position can reach.
    const std::int64_t put = std::min<std::int64_t>(count, INT32_MAX - file.position);
    if (put <= 0) {
        return 0;
    }
    const std::int64_t end = file.position + put;
    if (static_cast<std::int64_t>(file.data->size()) < end) {
        file.data->resize(static_cast<std::size_t>(end));  // zero-fills a gap left by seeking past the end
    }
    std::memcpy(file.data->data() + file.position, buffer, static_cast<std::size_t>(put));
    file.position = end;
    return static_cast<std::int32_t>(put);
}

std::int32_t seek_memory_file(std::int32_t handle, std::int32_t offset, std::int32_t origin) {
    Files& files = the_files();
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
    const std::int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) {
        return -1;
    }
    file.position = target;
    return static_cast<std::int32_t>(target);
}

std::int32_t close_memory_file(std::int32_t handle) {
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    const auto found = files.handles.find(handle);
    if (found == files.handles.end()) {
        return -1;
    }
    if (found->second.period == files.period) {
        --files.openInPeriod;
    }
    files.handles.erase(found);
    return 0;
}

std::int64_t open_memory_handles() {
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    return files.openInPeriod;
}

void start_file_period() {
    Files& files = the_files();
    const std::lock_guard lock(files.mutex);
    files.byName.clear();
    ++files.period;
    files.openInPeriod = 0;
    files.nextHandle = files.handles.empty() ? kFirstHandle : files.handles.rbegin()->first + 1;
}

}  // namespace tarn::test::detail
