// SPDX-License-Identifier: MIT
#include "bench/bench_images.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <utility>

namespace tarn::bench {

// Draws the benchmark pages as packed bits and measures how black they are. Each maker starts from
// an all-white buffer and only turns pixels black, so drawing order within a page does not affect
// overlaps. The random pages take all their numbers from one generator, so adding, dropping or
// moving a single draw changes everything drawn after it. blackFraction counts the bits of whole
// bytes, so the unused bits at a row's end must stay 0, which the makers ensure by never setting a
// pixel at or beyond the width.
double Page::blackFraction() const {
    std::size_t black = 0;
    for (const std::uint8_t byte : bits) {
        black += static_cast<std::size_t>(std::popcount(byte));
    }
    return pixels() == 0 ? 0.0 : static_cast<double>(black) / static_cast<double>(pixels());
}

namespace {

Page blankPage(std::string name, std::int32_t width, std::int32_t height) {
    Page page;
    page.name = std::move(name);
    page.width = width;
    page.height = height;
    // Width has to be set first, as stride() reads it: 10 pixels take 2 bytes a row, so 3 rows
    // take 6 bytes.
    page.bits.assign(page.stride() * static_cast<std::size_t>(height), 0);
    return page;
}

// Used in two scales: glyph units inside the alphabet, and page pixels once makeTextPage hands
// points to drawStroke.
struct Point {
    double x;
    double y;
};

struct Stroke {
    Point from;
    Point to;
};

// A glyph of the alphabet: strokes in a box of unit height (0 top, 1 the
// baseline; below 1 a descender), `advance` its width in the same units.
struct Glyph {
    double advance;
    std::vector<Stroke> strokes;
};

// Advances the caller's generator, so the words drawn afterwards depend on how many numbers are
// used here.
std::vector<Glyph> makeAlphabet(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Glyph> alphabet;
    for (int g = 0; g < 48; ++g) {
        Glyph glyph;
        glyph.advance = 0.45 + 0.35 * unit(random);
        // Most glyphs are x-height shapes; some rise to the cap line, a few
        // drop below the baseline.
        const double kind = unit(random);
        const double top = kind < 0.35 ? 0.0 : 0.35;
        const double bottom = kind > 0.85 ? 1.3 : 1.0;
        const int strokes = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < strokes; ++s) {
            auto point = [&] { return Point{glyph.advance * unit(random), top + (bottom - top) * unit(random)}; };
            // Braces evaluate their items from left to right, so the draws happen in the same
            // order with every compiler.
            Stroke stroke{point(), point()};
            // The first stroke is an upright stem, as most letters have one.
            if (s == 0) {
                // Replaces both points, though their draws have already moved the generator on.
                // stroke.from must be set first because stroke.to copies its x.
                stroke.from = {glyph.advance * unit(random), top};
                stroke.to = {stroke.from.x, bottom};
            }
            glyph.strokes.push_back(stroke);
        }
        alphabet.push_back(std::move(glyph));
    }
    return alphabet;
}

// Draws a segment as a trail of thickness x thickness squares.
void drawStroke(Page& page, Point from, Point to, std::int32_t thickness) {
    // Sampling follows the longer axis so that the trail has no gaps: from (0, 0) to (10, 3) steps
    // is 10 and count 11, giving 12 samples less than a pixel apart.
    const double steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    const int count = static_cast<int>(steps) + 1;
    for (int i = 0; i <= count; ++i) {
        const double t = count == 0 ? 0.0 : static_cast<double>(i) / count;
        const auto cx = static_cast<std::int32_t>(std::lround(from.x + (to.x - from.x) * t));
        const auto cy = static_cast<std::int32_t>(std::lround(from.y + (to.y - from.y) * t));
        for (std::int32_t y = cy; y < cy + thickness; ++y) {
            for (std::int32_t x = cx; x < cx + thickness; ++x) {
                // Page::set does not check its arguments, so squares that hang over an edge are
                // clipped here.
                if (x >= 0 && y >= 0 && x < page.width && y < page.height) {
                    page.set(x, y);
                }
            }
        }
    }
}

}  // namespace

Page makeTextPage(std::string name, std::int32_t width, std::int32_t height, double scale, std::uint32_t seed) {
    Page page = blankPage(std::move(name), width, height);
    std::mt19937 random(seed);
    const std::vector<Glyph> alphabet = makeAlphabet(random);

    // At scale 1 the pitch is 34, the thickness 2, the glyph gap 3 and the word gap 11. At 1.5
    // they are 51, 4, 5 and 17, as lround rounds halves away from zero.
    const double em = 22.0 * scale;  // cap height in pixels
    const auto pitch = static_cast<std::int32_t>(std::lround(34.0 * scale));
    const auto thickness = std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(2.4 * scale)));
    const auto glyphGap = static_cast<std::int32_t>(std::lround(3.0 * scale));
    const auto wordGap = static_cast<std::int32_t>(std::lround(11.0 * scale));
    const std::int32_t left = width / 12;
    const std::int32_t right = width - width / 12;
    const std::int32_t top = height / 14;
    const std::int32_t bottom = height - height / 14;

    std::int32_t baseline = top + static_cast<std::int32_t>(em);
    // The loop ends because each line adds the pitch, so scale must be large enough for the pitch
    // to round to at least 1. Only the baseline is tested, so descenders of the last line may
    // reach into the margin.
    while (baseline < bottom) {
        // A paragraph: some full lines, an indented first line, a short last.
        const int lines = 4 + static_cast<int>(random() % 10);
        for (int line = 0; line < lines && baseline < bottom; ++line) {
            std::int32_t x = left + (line == 0 ? 4 * wordGap : 0);
            // The last line ends between 20% and 79.4% of the text width: for 1440 pixels, 288 to
            // 1143 from the left margin.
            const std::int32_t end =
                line + 1 == lines
                    ? left + static_cast<std::int32_t>((right - left) * (0.2 + 0.6 * (random() % 100) / 100.0))
                    : right;
            // A word is chosen and measured whole before it is drawn. One that does not fit ends
            // the line and is dropped, not carried over, but its draws stay used.
            while (true) {
                const int letters = 1 + static_cast<int>(random() % 9);
                std::vector<const Glyph*> word;
                std::int32_t wordWidth = 0;
                for (int i = 0; i < letters; ++i) {
                    word.push_back(&alphabet[random() % alphabet.size()]);
                    // Must match the advance of x in the drawing loop below, including the
                    // truncation for each glyph, or words would pass the end they were measured
                    // against.
                    wordWidth += static_cast<std::int32_t>(word.back()->advance * em) + thickness + glyphGap;
                }
                if (x + wordWidth > end) {
                    break;
                }
                for (const Glyph* glyph : word) {
                    const double ox = x;
                    const double oy = baseline - em;
                    for (const Stroke& stroke : glyph->strokes) {
                        drawStroke(page, {ox + stroke.from.x * em, oy + stroke.from.y * em},
                                   {ox + stroke.to.x * em, oy + stroke.to.y * em}, thickness);
                    }
                    x += static_cast<std::int32_t>(glyph->advance * em) + thickness + glyphGap;
                }
                x += wordGap;
            }
            baseline += pitch;
        }
        baseline += pitch;  // blank line between paragraphs
    }
    return page;
}

Page makeHalftonePage(std::string name, std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Page page = blankPage(std::move(name), width, height);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> grey(0.2, 0.8);
    std::uniform_real_distribution<double> noise(-0.12, 0.12);

    // Greys on a coarse grid, interpolated between grid points.
    constexpr std::int32_t cell = 48;
    // Interpolation reads one grid point beyond the pixel's cell, hence the 2: a width of 50 has
    // pixels in cells 0 and 1, which read points 0 to 2.
    const std::int32_t gridW = width / cell + 2;
    const std::int32_t gridH = height / cell + 2;
    std::vector<double> grid(static_cast<std::size_t>(gridW) * static_cast<std::size_t>(gridH));
    for (double& g : grid) {
        g = grey(random);
    }
    auto at = [&](std::int32_t gx, std::int32_t gy) {
        return grid[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gridW) + static_cast<std::size_t>(gx)];
    };

    // The 8 x 8 Bayer matrix, thresholds (value + 0.5) / 64.
    int bayer[8][8];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int value = 0;
            for (int bit = 0; bit < 3; ++bit) {
                const int bx = (x >> bit) & 1;
                const int by = (y >> bit) & 1;
                // The lowest bits of x and y land in the highest bits of the value, which keeps
                // neighbouring thresholds far apart: the top left corner reads 0, 32 and below it
                // 48, 16.
                value |= ((bx ^ by) << (2 * (2 - bit) + 1)) | (by << (2 * (2 - bit)));
            }
            bayer[y][x] = value;
        }
    }

    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t gy = y / cell;
        const double fy = static_cast<double>(y % cell) / cell;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t gx = x / cell;
            const double fx = static_cast<double>(x % cell) / cell;
            const double level = (at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx) * (1 - fy) +
                                 (at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx) * fy + noise(random);
            // A higher level means more black: a flat 0.5 passes the thresholds of values 0 to 31,
            // half of the matrix.
            if (level > (bayer[y & 7][x & 7] + 0.5) / 64.0) {
                page.set(x, y);
            }
        }
    }
    return page;
}

Page makeAlternatingRowsPage(std::string name, std::int32_t width, std::int32_t height) {
    Page page{std::move(name), width, height, {}};
    page.bits.assign(page.stride() * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = 0; y < height; y += 2) {
        // Two black pixels, then two white, so a full byte is 0xCC. The test on x + 1 matters when
        // the width leaves a remainder of 1, as with 9 pixels.
        for (std::int32_t x = 0; x < width; x += 4) {
            page.set(x, y);
            if (x + 1 < width) page.set(x + 1, y);
        }
    }
    return page;
}

}  // namespace tarn::bench
