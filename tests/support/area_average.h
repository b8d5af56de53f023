// SPDX-License-Identifier: MIT
// A bi-level picture shrunk to grey by its definition, the reference the
// scaled decode and the thumbnails are held to: source pixel (x, y) spans
// [x * ow, (x + 1) * ow) across and [y * oh, (y + 1) * oh) down; output
// pixel (c, r) spans [c * w, (c + 1) * w) and [r * h, (r + 1) * h). Each
// black pixel adds its overlap with every output pixel it meets, and an
// output pixel is the white share of its area (255 all white), rounded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::test {

// `isBlack(x, y)` says whether source pixel (x, y) of width x height is black.
template <class IsBlack>
std::vector<std::uint8_t> areaAveragedGrey(std::int32_t width, std::int32_t height, std::int32_t outWidth,
                                           std::int32_t outHeight, IsBlack isBlack) {
    const std::int64_t w = width;
    const std::int64_t h = height;
    std::vector<std::uint64_t> black(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight), 0);
    auto overlap = [](std::int64_t from, std::int64_t to, std::int64_t cellFrom, std::int64_t cellTo) {
        const std::int64_t lo = std::max(from, cellFrom);
        const std::int64_t hi = std::min(to, cellTo);
        return hi > lo ? static_cast<std::uint64_t>(hi - lo) : 0;
    };
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (!isBlack(x, y)) continue;
            const std::int64_t top = y * std::int64_t{outHeight};
            const std::int64_t left = x * std::int64_t{outWidth};
            for (std::int64_t r = top / h; r <= (top + outHeight - 1) / h; ++r) {
                for (std::int64_t c = left / w; c <= (left + outWidth - 1) / w; ++c) {
                    black[static_cast<std::size_t>(r * outWidth + c)] +=
                        overlap(top, top + outHeight, r * h, (r + 1) * h) *
                        overlap(left, left + outWidth, c * w, (c + 1) * w);
                }
            }
        }
    }
    const auto area = static_cast<std::uint64_t>(w * h);
    std::vector<std::uint8_t> grey(black.size());
    for (std::size_t i = 0; i < black.size(); ++i) {
        grey[i] = static_cast<std::uint8_t>(255 - (black[i] * 255 + area / 2) / area);
    }
    return grey;
}

}  // namespace tarn::test
