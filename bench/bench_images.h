// SPDX-License-Identifier: MIT
// Fixed bi-level pages for the codec benchmarks, made by code from fixed
// seeds so that every run measures the same pixels. Rows follow the codec's
// layout: 0 white, 1 black, MSB leftmost, (width + 7) / 8 bytes a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::bench {

struct Page {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bits;

    std::size_t stride() const { return (static_cast<std::size_t>(width) + 7) / 8; }
    std::size_t pixels() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    std::uint8_t* row(std::int32_t y) { return bits.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(std::int32_t y) const { return bits.data() + static_cast<std::size_t>(y) * stride(); }
    void set(std::int32_t x, std::int32_t y) { row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7)); }
    // The share of black pixels, 0 to 1.
    double blackFraction() const;
};

// A page of text: paragraphs of lines of "glyphs" (stroke-drawn shapes of a
// fixed alphabet) in words, with margins and blank lines, on white. `scale`
// sizes the glyphs: 1 for a 204 dpi fax page, about 1.5 for 300 dpi.
Page makeTextPage(std::string name, std::int32_t width, std::int32_t height, double scale, std::uint32_t seed);

// A dense halftone-like page: a random, slowly varying grey around 50%,
// ordered-dithered with an 8 x 8 threshold matrix, plus per-pixel noise, so
// runs are short and every row differs from the one above.
Page makeHalftonePage(std::string name, std::int32_t width, std::int32_t height, std::uint32_t seed);

// Wide rows that take turns: one with a change every 2 pixels, one white.
// The two-dimensional coders' worst case: each busy row is coded over a
// white reference row and each white row over a busy one.
Page makeAlternatingRowsPage(std::string name, std::int32_t width, std::int32_t height);

}  // namespace tarn::bench
