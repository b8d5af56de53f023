// SPDX-License-Identifier: MIT
// Small generated pages for the conversion tests, and pixel comparison.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/image.h"

namespace tarn::test {

// A page with text-like strokes, a frame and noise from `seed`; its
// resolution is `dpi` both ways (0: none).
host::Image makePage(std::int32_t width, std::int32_t height, std::uint32_t seed, std::int32_t dpi = 200);

// `image` as a page `width` pixels wide: its first columns, or all of them
// and white columns after.
host::Image withWidth(const host::Image& image, std::int32_t width);

// Empty when the pixels (not the padding) are the same, else where they first differ.
std::string pixelDifference(const host::Image& expected, const host::Image& actual);

}  // namespace tarn::test
