// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/identify.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "toolkit/hostlib/utf8_path.h"

namespace tarn::host {

namespace {

// The open file's size, or false when the system cannot tell it.
bool sizeOf(std::int32_t handle, std::uint64_t& size) {
#if defined(_WIN32)
    struct _stati64 facts {};
    if (_fstati64(handle, &facts) != 0 || facts.st_size < 0) return false;
#else
    struct stat facts {};
    if (fstat(handle, &facts) != 0 || facts.st_size < 0) return false;
#endif
    size = static_cast<std::uint64_t>(facts.st_size);
    return true;
}

// The name of the open file itself, where the system gives one: the same
// file (device and inode) as the handle, else the path.
std::string nameOfOpenFile(std::int32_t handle, const std::string& path) {
#if defined(__linux__)
    const std::string own = "/proc/self/fd/" + std::to_string(handle);
    struct stat named {};
    struct stat open {};
    if (stat(own.c_str(), &named) == 0 && fstat(handle, &open) == 0 && named.st_dev == open.st_dev &&
        named.st_ino == open.st_ino) {
        return own;
    }
#else
    (void)handle;
#endif
    return path;
}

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

IdentifiedFile::IdentifiedFile(IdentifiedFile&& other) noexcept
    : identified_(std::move(other.identified_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_),
      path_(std::move(other.path_)),
      loadName_(std::move(other.loadName_)) {}

IdentifiedFile& IdentifiedFile::operator=(IdentifiedFile&& other) noexcept {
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
    std::error_code failure;
    if (std::filesystem::is_directory(pathFromUtf8(path), failure)) {
        file.identified_.reason = "is a folder, not a file";
        file.identified_.errorNumber = EISDIR;
        return file;
    }
    errno = 0;
    file.handle_ = krnDefaultOpen(path.c_str(), KRN_O_RDONLY, KRN_S_IREAD, 0);
    if (file.handle_ == -1) {
        file.identified_.errorNumber = errno;
        file.identified_.reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
        return file;
    }
    if (!sizeOf(file.handle_, file.size_)) {
        file.identified_.errorNumber = errno;
        file.identified_.reason = std::strerror(errno);
        return file;
    }
    file.identified_ = identifyHandle(module, file.handle_);
    file.loadName_ = nameOfOpenFile(file.handle_, path);
    return file;
}

bool IdentifiedFile::stillAsIdentified(const FilterModule& module) const {
    std::uint64_t size = 0;
    if (handle_ == -1 || !sizeOf(handle_, size) || size != size_) return false;
    const IdentifyResult again = identifyHandle(module, handle_);
    return again.status == identified_.status && sameDescription(again.description, identified_.description);
}

IdentifyResult identifyFile(const FilterModule& module, const std::string& path) {
    return IdentifiedFile::open(module, path).identified();
}

}  // namespace tarn::host
