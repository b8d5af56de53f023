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
#include "toolkit/hostlib/smp_io.h"

namespace tarn::python {

// The default pixel limit, smptool's --max-pixels default: 2^31 pixels, 256 MiB of rows.
constexpr std::uint64_t DEFAULT_MAX_PIXELS = std::uint64_t{1} << 31;

// The widest image a save writes: whole bytes of a row, 32,767 of them, since a
// width that is not a multiple of 8 is padded up rather than cut.
constexpr std::int32_t SAVE_MAX_WIDTH = SMP_MAX_WIDTH / 8 * 8;

struct LoadedPage {
    bool ok = false;
    std::string message;  // why not, in words, when not ok
    host::ImageDescription description;
    host::Image image;
    bool damaged = false;  // a lenient load kept what it could
};

// Empty when width x height pixels are within maxPixels, else why not.
std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels);

// Identifies, checks the header's size against maxPixels, then loads.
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
