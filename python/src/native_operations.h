// SPDX-License-Identifier: MIT
// What the Python binding asks of the host runtime, in plain C++ with no
// Python in sight, so that the binding can run each of these on the
// package's worker threads with the GIL released: identify, load and save
// an SMP file by name, as smptool does, with smptool's words for every
// refusal and the kind of each, so that Python raises the matching error.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/image.h"
#include "toolkit/hostlib/load_policy.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::python {

// How the package names the pixel limit in its refusals (the switch for
// lenient loading is the caller's: loadPage's lenientHint).
constexpr const char* MAX_PIXELS_NAME = "max_pixels";

// What kind of refusal, for the Python error it becomes.
enum class FailureKind {
    None,      // no refusal
    System,    // the system refused the file (errorNumber says why)
    Smp,       // not an SMP file, or one this module cannot handle
    Damaged,   // the header or the image data is damaged
    TooLarge,  // the image is over a limit (the caller's, the memory bound or SMP's)
    Argument,  // what the caller passed cannot be an image
};

struct Failure {
    FailureKind kind = FailureKind::None;
    int errorNumber = 0;  // for System, when the system gave one
    std::string reason;   // in words, without the file's name
    explicit operator bool() const { return kind != FailureKind::None; }
};

struct IdentifiedPage {
    bool smp = false;
    host::ImageDescription description;  // when smp
    Failure failure;                     // when the file could not be opened
};

struct LoadedPage {
    Failure failure;
    host::ImageDescription description;
    host::Image image;
    bool damaged = false;       // a lenient load kept what it could
    std::string damageMessage;  // where the damage began, when damaged
};

IdentifiedPage identifyPage(const host::FilterModule& module, const std::string& path);

// Empty when width x height pixels are within maxPixels, else why not.
std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels);

// Loads by the host's load policy; a strict load that fails on damaged data
// names `lenientHint` as the way to keep what can be read.
LoadedPage loadPage(const host::FilterModule& module, const std::string& path, bool lenient, std::uint64_t maxPixels,
                    const std::string& lenientHint);

// Packed rows (`stride` bytes apart, 1 bits black, the most significant bit
// of a byte the leftmost pixel) as a host image whose width is padded with
// white to a multiple of 8; `size` is the number of bytes at `rows`.
Failure imageFromRows(const std::uint8_t* rows, std::size_t size, std::int64_t width, std::int64_t height,
                      std::int64_t stride, host::Image& image);

// Saves through fltSave.
Failure savePage(const host::FilterModule& module, const std::string& path, const host::Image& image,
                 host::SmpCompression compression);

}  // namespace tarn::python
