// SPDX-License-Identifier: MIT
#include "smptool/test_pages.h"

#include <algorithm>
#include <random>

#include "toolkit/codec/row_bits.h"

namespace tarn::test {

// std::mt19937 gives the same sequence on every platform, so equal arguments give an equal page. A
// number is drawn only for pixels that are neither frame nor stroke, so changing either pattern
// shifts all the noise after it.
host::Image makePage(std::int32_t width, std::int32_t height, std::uint32_t seed, std::int32_t dpi) {
    host::Image page = host::Image::blank(width, height);
    page.xResolution = dpi;
    page.yResolution = dpi;
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // Blocks 3 wide and 5 high form diagonals, cut by white gaps of three rows in 11. At x
            // = 18, y = 5 the sum is 6 + 1 = 7, so black; at y = 8 the gap applies, as 8 % 11 is
            // 8.
            const bool stroke = (x / 3 + y / 5) % 7 == 0 && y % 11 < 8;
            if (frame || stroke || random() % 23 == 0) codec::setBlack(page.row(y), x);
        }
    }
    return page;
}

host::Image withWidth(const host::Image& image, std::int32_t width) {
    host::Image part = host::Image::blank(width, image.height);
    part.xResolution = image.xResolution;
    part.yResolution = image.yResolution;
    for (std::int32_t y = 0; y < image.height; ++y) {
        // The smaller width keeps reads inside `image`: from 90 to 96, columns 90 to 95 stay
        // white.
        for (std::int32_t x = 0; x < std::min(width, image.width); ++x) {
            if (image.black(x, y)) codec::setBlack(part.row(y), x);
        }
    }
    return part;
}

std::string pixelDifference(const host::Image& expected, const host::Image& actual) {
    // Sizes come first, because the loops below read both images at the same positions.
    if (expected.width != actual.width || expected.height != actual.height) {
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    }
    for (std::int32_t y = 0; y < expected.height; ++y) {
        for (std::int32_t x = 0; x < expected.width; ++x) {
            if (expected.black(x, y) != actual.black(x, y)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
            }
        }
    }
    return {};
}

}  // namespace tarn::test
