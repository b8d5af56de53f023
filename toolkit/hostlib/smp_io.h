// SPDX-License-Identifier: MIT
// Loading and saving SMP files through the filter module, as the toolkit's
// host does it, with a plain outcome and a message in words.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/image.h"
#include "toolkit/hostlib/memory_loader.h"

namespace tarn::host {

struct LoadOutcome {
    bool ok = false;
    std::int32_t result = 0;  // the module's result code
    Image image;              // when ok
    bool damaged = false;     // lenient loading kept what it could
    // In words: why not, when not ok (for damaged data, where it broke);
    // where the damage began, when damaged.
    std::string message;
};

// Identifies the file, then loads it with the given settings.
LoadOutcome loadSmp(const FilterModule& module, const std::string& path, const LoadSettings& settings = {});

// Loads the file as an earlier identification described it: the target is
// made for `description`. A file that no longer matches it (replaced since)
// fails with ERR_FILE_READ and a message that says the file changed.
LoadOutcome loadIdentified(const FilterModule& module, const std::string& path, const ImageDescription& description,
                           const LoadSettings& settings = {});

enum class SmpCompression { None, G3_1D, G3_2D, G4 };

struct SaveOutcome {
    bool ok = false;
    std::int32_t result = 0;
    std::int32_t savedWidth = 0;  // the width written, rounded down to whole bytes
    std::string message;
};

SaveOutcome saveSmp(const FilterModule& module, const std::string& path, const Image& image,
                    SmpCompression compression);

// A descriptor over the image's own rows: the host keeps the storage, so
// flags bit 0 stays clear and the kernel never frees it.
HostBitmap bitmapOver(const Image& image);

// The module's result codes in words.
std::string describeResult(std::int32_t result);

}  // namespace tarn::host
