// SPDX-License-Identifier: MIT
// The pages of the bundled samples, drawn by code so that the same bytes
// come out on every run: letters (lines of words, a letterhead, a
// signature) and a line drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::samples {

struct SamplePage {
    std::int32_t width = 0;  // a multiple of 8
    std::int32_t height = 0;
    std::vector<std::uint8_t> rows;  // width / 8 bytes a row, 1 black, MSB leftmost

    std::int32_t bytesPerLine() const { return width / 8; }
    void setBlack(std::int32_t x, std::int32_t y);
};

// A typed letter: `scale` 1 for a 200 dpi page, 1.5 for 300 dpi; `lineScale`
// squeezes it vertically for a standard-resolution fax (0.5 at 98 lpi).
SamplePage drawLetter(std::int32_t width, std::int32_t height, double scale, double lineScale, std::uint32_t seed);

// Circles, boxes and hatching, as a scanned plan might have.
SamplePage drawPlan(std::int32_t width, std::int32_t height);

}  // namespace tarn::samples
