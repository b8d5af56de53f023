// SPDX-License-Identifier: MIT
// The host's one way to load an SMP file: identify it, refuse it when its
// header declares more pixels than allowed, bound the memory the load may
// take, then load it as identified. smptool and the Python package both load
// through here, so a limit, a default or the words of a refusal change in
// one place.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::host {

// The default pixel limit: 2^31 pixels, 256 MiB of rows.
constexpr std::uint64_t DEFAULT_MAX_PIXELS = std::uint64_t{1} << 31;

// How a host names its settings, so that a refusal tells the user what to
// change in the host's own terms ("--max-pixels", "max_pixels").
struct SettingNames {
    const char* maxPixels = "the pixel limit";
    const char* lenient = "lenient loading";
};

struct LoadPolicy {
    // Strict (the default) fails on damaged data; lenient keeps what can be read.
    bool lenient = false;
    std::uint64_t maxPixels = DEFAULT_MAX_PIXELS;
    SettingNames names;
};

// Empty when an image of width x height pixels is allowed under maxPixels,
// else why not, naming the setting as `maxPixelsName`.
std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels,
                              const char* maxPixelsName);

// The most bytes of rows a load under maxPixels may allocate. Host images pad
// rows to 4 bytes, up to 4 bytes a row beyond the pixels.
std::uint64_t maxImageBytesFor(std::uint64_t maxPixels);

// The largest SMP file a host reads: the module reads its files whole,
// through 32-bit file offsets. Larger files are refused on every path, in
// these words, rather than read wrong.
constexpr std::uint64_t MAX_SMP_FILE_BYTES = INT32_MAX;

// A file identified and held open, checked against the policy before
// anything of its size is read or allocated: what is loaded or read after
// is the very file identified.
struct PolicyCheck {
    IdentifiedFile file;
    std::int32_t result = RESULT_OK;  // the module's code for a refusal
    std::string refusal;              // why not, in the host's terms; empty when it may be loaded
    bool ok() const { return refusal.empty(); }
};

// Opens and identifies the file and checks it: an SMP file, no more pixels
// than allowed, no larger than MAX_SMP_FILE_BYTES.
PolicyCheck checkWithPolicy(const FilterModule& module, const std::string& path, const LoadPolicy& policy);

struct PolicyLoad {
    IdentifyResult identified;  // what identification found
    LoadOutcome loaded;         // the load; its message says why not, in the host's terms
};

// Identifies the file, checks the pixel limit against its header, then loads
// it as identified with the policy's settings. A strict load that fails on
// damaged data says how to keep what can be read.
PolicyLoad loadWithPolicy(const FilterModule& module, const std::string& path, const LoadPolicy& policy);
// The same for a file checked already: a refusal is the load's failure.
PolicyLoad loadChecked(const FilterModule& module, const PolicyCheck& checked, const LoadPolicy& policy);

}  // namespace tarn::host
