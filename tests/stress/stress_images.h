// SPDX-License-Identifier: MIT
// Images for the stress tests, made by code: the same picture for the same
// seed, and a pixel-by-pixel comparison that names the first difference.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/image.h"

namespace tarn::test {

// Blocks and strokes over sparse noise; every row differs from its
// neighbours, so lost, repeated or swapped rows show.
host::Image stressImage(std::int32_t width, std::int32_t height, unsigned seed);

// Empty when both hold the same pixels in the same size, else where they part.
std::string pixelDifference(const host::Image& actual, const host::Image& expected);

}  // namespace tarn::test
