// SPDX-License-Identifier: MIT
// Identification as the host does it: open the file with the kernel's default
// file functions, hand the open handle to the module's fltInfo. An
// IdentifiedFile keeps that handle open, so that what is loaded or read
// afterwards is the very file identified, whatever becomes of its name.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"

namespace tarn::host {

enum class IdentifyStatus { Smp, NotSmp, CannotOpen };

struct ImageDescription {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::uint32_t imageSize = 0;
    std::string compression;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
};

// True when the two describe the same image, field by field.
bool sameDescription(const ImageDescription& a, const ImageDescription& b);

struct IdentifyResult {
    IdentifyStatus status = IdentifyStatus::CannotOpen;
    ImageDescription description;  // set when status is Smp
    std::string reason;            // set when the file cannot be opened
    int errorNumber = 0;           // the system's errno for that, when it gave one
};

// A file opened once and identified through that handle, held open for as
// long as this lives. Reads through handle() and a load through loadName()
// meet the file that was identified, even when its name has been given to
// another file since.
class IdentifiedFile {
public:
    IdentifiedFile() = default;
    IdentifiedFile(IdentifiedFile&& other) noexcept;
    IdentifiedFile& operator=(IdentifiedFile&& other) noexcept;
    IdentifiedFile(const IdentifiedFile&) = delete;
    IdentifiedFile& operator=(const IdentifiedFile&) = delete;
    ~IdentifiedFile();

    static IdentifiedFile open(const FilterModule& module, const std::string& path);

    const IdentifyResult& identified() const { return identified_; }
    // The kernel's handle of the open file (-1 when it could not be opened).
    std::int32_t handle() const { return handle_; }
    // The file's size in bytes when it was identified.
    std::uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    // The name the module is to open: on Linux /proc/self/fd/N, the open file
    // itself; where the system has no such name, the path (on Windows a file
    // held open cannot be renamed over or removed, which pins it as well).
    const std::string& loadName() const { return loadName_; }
    // True when the open file still has its size and, identified again
    // through its handle, the same description: nobody wrote over it.
    bool stillAsIdentified(const FilterModule& module) const;

private:
    IdentifyResult identified_;
    std::int32_t handle_ = -1;
    std::uint64_t size_ = 0;
    std::string path_;
    std::string loadName_;
};

IdentifyResult identifyFile(const FilterModule& module, const std::string& path);

}  // namespace tarn::host
