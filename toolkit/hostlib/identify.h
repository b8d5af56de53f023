// SPDX-License-Identifier: MIT
// Identification as the host does it: open the file with the kernel's default
// file functions, hand the open handle to the module's fltInfo, close it.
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

struct IdentifyResult {
    IdentifyStatus status = IdentifyStatus::CannotOpen;
    ImageDescription description;  // set when status is Smp
    std::string reason;            // set when the file cannot be opened
    int errorNumber = 0;           // the system's errno for that, when it gave one
};

IdentifyResult identifyFile(const FilterModule& module, const std::string& path);

}  // namespace tarn::host
