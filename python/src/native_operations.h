// SPDX-License-Identifier: MIT
// What the Python binding asks of the host runtime, in plain C++ with no
// Python in sight, so that the binding can run each of these with the GIL
// released: identify, load and save an SMP file by name, as smptool does,
// with smptool's words for every refusal.
#pragma once

#include <cstdint>
#include <string>

#include "module/smp_header.h"
#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/image.h"
#include "toolkit/hostlib/load_policy.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::python {

// How the package names the load settings in its refusals.
constexpr host::SettingNames SETTING_NAMES{"max_pixels", "lenient=True"};

struct LoadedPage {
    bool ok = false;
    std::string message;  // why not, in words, when not ok
    host::ImageDescription description;
    host::Image image;
    bool damaged = false;  // a lenient load kept what it could
};

// Empty when width x height pixels are within maxPixels, else why not.
std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels);

// Loads by the host's load policy.
LoadedPage loadPage(const host::FilterModule& module, const std::string& path, bool lenient, std::uint64_t maxPixels);

// Packed rows (`stride` bytes apart, 1 bits black, the most significant bit
// of a byte the leftmost pixel) as a host image whose width is padded with
// white to a multiple of 8. Empty message when done, else why not; `size` is
// the number of bytes at `rows`.
std::string imageFromRows(const std::uint8_t* rows, std::size_t size, std::int64_t width, std::int64_t height,
                          std::int64_t stride, host::Image& image);

// Saves through fltSave; empty when done, else why not.
std::string savePage(const host::FilterModule& module, const std::string& path, const host::Image& image,
                     host::SmpCompression compression);

}  // namespace tarn::python
