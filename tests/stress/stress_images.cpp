// SPDX-License-Identifier: MIT
#include "stress/stress_images.h"

#include <random>

namespace tarn::test {

// Paints a repeatable test picture and finds the first pixel where two pictures part. Painting
// only sets bits, so whatever Image::blank returns shows through everywhere else. The generator is
// drawn once per pixel in row order, which ties the noise to the width as well as the seed.
host::Image stressImage(std::int32_t width, std::int32_t height, unsigned seed) {
    host::Image image = host::Image::blank(width, height);
    image.xResolution = 200;
    image.yResolution = 200;
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        // A black mark whose place encodes the row number.
        const std::int32_t mark =
            static_cast<std::int32_t>((static_cast<unsigned>(y) * 37u + seed * 11u) % static_cast<unsigned>(width));
        for (std::int32_t x = 0; x < width; ++x) {
            // With seed 0, x 0 to 10 in rows 0 to 4 is a block, x 11 to 32 is not, and the pattern
            // shifts every five rows.
            const bool block = ((x + static_cast<std::int32_t>(seed)) / 11 + y / 5) % 3 == 0;
            const bool noise = random() % 23 == 0;
            // Noise inverts the block pattern, while the mark is black regardless. For x = 10 this
            // sets 0x20 in byte 1.
            if ((block != noise) || x == mark) image.row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return image;
}

std::string pixelDifference(const host::Image& actual, const host::Image& expected) {
    // Checked first, because the loops use the expected size to index both images.
    if (actual.width != expected.width || actual.height != expected.height) {
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    }
    for (std::int32_t y = 0; y < expected.height; ++y) {
        for (std::int32_t x = 0; x < expected.width; ++x) {
            if (actual.black(x, y) != expected.black(x, y)) {
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    return {};
}

}  // namespace tarn::test
