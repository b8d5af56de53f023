// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/identify.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "toolkit/hostlib/utf8_path.h"

namespace tarn::host {

namespace {

#if defined(_WIN32)
using FileFacts = struct _stati64;
#else
using FileFacts = struct stat;
#endif

// What the system tells of the open file, or false when it cannot.
bool factsOf(std::int32_t handle, FileFacts& facts) {
#if defined(_WIN32)
    return _fstati64(handle, &facts) == 0 && facts.st_size >= 0;
#else
    return fstat(handle, &facts) == 0 && facts.st_size >= 0;
#endif
}

// The open file's size, or false when the system cannot tell it.
bool sizeOf(std::int32_t handle, std::uint64_t& size) {
    FileFacts facts{};
    if (!factsOf(handle, facts)) return false;
    size = static_cast<std::uint64_t>(facts.st_size);
    return true;
}

#if defined(__linux__)
// Set once /proc/self/fd/N has been seen to name the file open as N: a /proc
// that names one open file of the process names every one, so from then on
// the name is given without asking the system again (a stat of it for every
// file read was a path walk through /proc a page). Until then, as where
// there is no /proc, each file is checked.
std::atomic<bool> procNamesOpenFiles{false};
#endif

// The name of the open file itself, where the system gives one: the same
// file (device and inode) as `open`, the handle's facts, else the path.
std::string nameOfOpenFile(std::int32_t handle, const FileFacts& open, const std::string& path) {
#if defined(__linux__)
    std::string own = "/proc/self/fd/" + std::to_string(handle);
    if (procNamesOpenFiles.load(std::memory_order_relaxed)) return own;
    struct stat named {};
    if (stat(own.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
        procNamesOpenFiles.store(true, std::memory_order_relaxed);
        return own;
    }
#else
    (void)handle;
    (void)open;
#endif
    return path;
}

// Any result other than RESULT_OK becomes NotSmp, with the description left at its defaults.
IdentifyResult identifyHandle(const FilterModule& module, std::int32_t handle) {
    IdentifyResult result;
    FileInfo info{};
    InfoRequest request{};
    request.fileHandle = handle;
    request.info = &info;
    if (module.fltInfo()(&request) != RESULT_OK) {
        result.status = IdentifyStatus::NotSmp;
        return result;
    }
    result.status = IdentifyStatus::Smp;
    result.description.width = info.width;
    result.description.height = info.height;
    result.description.bitsPerPixel = info.bitsPerPixel;
    result.description.imageSize = info.imageSize;
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end.
    result.description.compression.assign(info.compressionName,
                                          strnlen(info.compressionName, sizeof info.compressionName));
    result.description.xResolution = info.xResolution;
    result.description.yResolution = info.yResolution;
    return result;
}

}  // namespace

bool sameDescription(const ImageDescription& a, const ImageDescription& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.imageSize == b.imageSize && a.compression == b.compression && a.xResolution == b.xResolution &&
           a.yResolution == b.yResolution;
}

// The source's handle becomes -1, so only one of the two objects closes the file.
IdentifiedFile::IdentifiedFile(IdentifiedFile&& other) noexcept
    : identified_(std::move(other.identified_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_),
      path_(std::move(other.path_)),
      loadName_(std::move(other.loadName_)) {}

IdentifiedFile& IdentifiedFile::operator=(IdentifiedFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its handle and then keep the
    // closed number.
    if (this != &other) {
        if (handle_ != -1) krnDefaultClose(handle_, 0);
        identified_ = std::move(other.identified_);
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
        path_ = std::move(other.path_);
        loadName_ = std::move(other.loadName_);
    }
    return *this;
}

IdentifiedFile::~IdentifiedFile() {
    if (handle_ != -1) krnDefaultClose(handle_, 0);
}

IdentifiedFile IdentifiedFile::open(const FilterModule& module, const std::string& path) {
    IdentifiedFile file;
    file.path_ = path;
    file.loadName_ = path;
    const auto aFolder = [&file] {
        file.identified_.reason = "is a folder, not a file";
        file.identified_.errorNumber = EISDIR;
        return std::move(file);
    };
#if defined(_WIN32)
    // A folder cannot be opened here to be told apart.
    std::error_code failure;
    if (std::filesystem::is_directory(pathFromUtf8(path), failure)) return aFolder();
#endif
    errno = 0;
    file.handle_ = krnDefaultOpen(path.c_str(), KRN_O_RDONLY, KRN_S_IREAD, 0);
    if (file.handle_ == -1) {
        file.identified_.errorNumber = errno;
        file.identified_.reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
        return file;
    }
    // One fstat tells a folder (which opens for reading here), the size and
    // the file's identity for its own name below.
    FileFacts facts{};
    if (!factsOf(file.handle_, facts)) {
        file.identified_.errorNumber = errno;
        file.identified_.reason = std::strerror(errno);
        return file;
    }
#if !defined(_WIN32)
    if (S_ISDIR(facts.st_mode)) return aFolder();
#endif
    file.size_ = static_cast<std::uint64_t>(facts.st_size);
    file.identified_ = identifyHandle(module, file.handle_);
    file.loadName_ = nameOfOpenFile(file.handle_, facts, path);
    return file;
}

// The size is compared first, so a file grown from 1000 to 1200 bytes is refused without calling
// the module. A file that was NotSmp and still is compares equal, as both descriptions hold
// defaults.
bool IdentifiedFile::stillAsIdentified(const FilterModule& module) const {
    std::uint64_t size = 0;
    if (handle_ == -1 || !sizeOf(handle_, size) || size != size_) return false;
    const IdentifyResult again = identifyHandle(module, handle_);
    return again.status == identified_.status && sameDescription(again.description, identified_.description);
}

IdentifyResult identifyFile(const FilterModule& module, const std::string& path) {
    // The result is copied out before the temporary is destroyed, which closes the file.
    return IdentifiedFile::open(module, path).identified();
}

}  // namespace tarn::host
