// SPDX-License-Identifier: MIT
#include "samples/sample_pages.h"

#include <algorithm>

namespace tarn::samples {

namespace {

// A small fixed generator, so that the pages do not depend on the
// standard library's distributions.
struct Lcg {
    // Starts as the seed and changes with each draw, so adding, removing or reordering a call to
    // next changes everything drawn after it.
    std::uint32_t state;
    std::uint32_t next(std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        // Gives 0 to bound - 1; bound must not be 0. The shift drops the low bits, which repeat
        // after short cycles in such a generator: the lowest one merely alternates.
        return (state >> 8) % bound;
    }
};

// The width must be a multiple of 8, since width / 8 drops any remainder and the rows would be too
// short.
SamplePage blankPage(std::int32_t width, std::int32_t height) {
    SamplePage page;
    page.width = width;
    page.height = height;
    page.rows.assign(static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height), 0);
    return page;
}

// x1 and y1 are exclusive. The box is clipped to the page, so callers may pass coordinates beyond
// its edges.
void fillBox(SamplePage& page, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    for (std::int32_t y = std::max(0, y0); y < std::min(page.height, y1); ++y) {
        for (std::int32_t x = std::max(0, x0); x < std::min(page.width, x1); ++x) page.setBlack(x, y);
    }
}

// One glyph: a few strokes inside a cell of w x h pixels.
void drawGlyph(SamplePage& page, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t pen,
               Lcg& random) {
    // Each of the four bits switches one stroke: 5 draws the left stem and the middle bar. Shape 0
    // gets the base, so that no letter comes out blank.
    const std::uint32_t shape = random.next(16);
    if (shape & 1) fillBox(page, x, y, x + pen, y + h);                        // left stem
    if (shape & 2) fillBox(page, x + w - pen, y + h / 3, x + w, y + h);        // right stem
    if (shape & 4) fillBox(page, x, y + h / 3, x + w, y + h / 3 + pen);        // middle bar
    if (shape & 8 || shape == 0) fillBox(page, x, y + h - pen, x + w, y + h);  // base
}

}  // namespace

// Does not check its range: x and y must lie on the page. For x = 10 it sets bit 0x20 of the row's
// byte 1.
void SamplePage::setBlack(std::int32_t x, std::int32_t y) {
    rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine()) + x / 8] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// Draws from top to bottom: letterhead, paragraphs until the foot of the page, then the signature.
// One generator serves the whole text, so the seed and the sizes fix every word.
SamplePage drawLetter(std::int32_t width, std::int32_t height, double scale, double lineScale, std::uint32_t seed) {
    SamplePage page = blankPage(width, height);
    Lcg random{seed};
    const auto sx = [&](double v) { return static_cast<std::int32_t>(v * scale); };
    const auto sy = [&](double v) { return static_cast<std::int32_t>(v * scale * lineScale); };
    const std::int32_t margin = sx(160);
    // Letterhead: a filled disc and a rule.
    const std::int32_t cx = margin + sx(60);
    const std::int32_t cy = sy(150);
    // Whole numbers only, here and below: the 32-bit build computes doubles
    // with x87 excess precision, and the samples must not depend on it.
    const std::int64_t rx = sx(50);
    const std::int64_t ry = sy(50);
    for (std::int32_t y = cy - sy(50); y <= cy + sy(50); ++y) {
        for (std::int32_t x = cx - sx(50); x <= cx + sx(50); ++x) {
            const std::int64_t dx = x - cx;
            const std::int64_t dy = y - cy;
            // The ellipse test multiplied out, to avoid division: on the standard fax rx is 50 and
            // ry is 25. Only y is checked against the page, so the width must leave room for the
            // disc.
            if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry && y >= 0 && y < height) page.setBlack(x, y);
        }
    }
    fillBox(page, margin, sy(230), width - margin, sy(230) + std::max(2, sy(4)));
    // Paragraphs of words.
    const std::int32_t glyphW = sx(14);
    // The lower bounds here and below keep strokes and gaps visible when a small scale would round
    // them away.
    const std::int32_t glyphH = std::max(6, sy(20));
    const std::int32_t pen = std::max(1, sx(2));
    std::int32_t y = sy(320);
    // Keeps the lowest sy(300) rows free of text for the signature. The line loop repeats the
    // test, as a paragraph may reach the foot before its last line.
    while (y + glyphH < height - sy(300)) {
        const std::int32_t lines = 3 + static_cast<std::int32_t>(random.next(5));
        for (std::int32_t line = 0; line < lines && y + glyphH < height - sy(300); ++line) {
            std::int32_t x = margin + (line == 0 ? sx(60) : 0);
            // The last line of a paragraph stops short, between half and three quarters of the
            // width: 864 to 1295 on a page 1728 wide.
            const std::int32_t end =
                line == lines - 1 ? width / 2 + static_cast<std::int32_t>(random.next(width / 4)) : width - margin;
            while (x + glyphW < end) {
                const std::int32_t letters = 2 + static_cast<std::int32_t>(random.next(8));
                for (std::int32_t i = 0; i < letters && x + glyphW < end; ++i) {
                    // At scale 1 a glyph is 14 - 2 = 12 pixels wide and the next starts 16 further
                    // on, which leaves a gap of 4. The step after the word widens that to 18.
                    drawGlyph(page, x, y, glyphW - pen, glyphH, pen, random);
                    x += glyphW + pen;
                }
                x += glyphW;
            }
            y += glyphH + std::max(4, sy(16));
        }
        y += std::max(8, sy(36));
    }
    // A signature: a wavy stroke of parabolic arcs (plain arithmetic, so
    // that every platform draws the same pixels).
    const std::int32_t base = height - sy(200);
    // At least 8, so that half is at least 4 and the division by half * half below cannot be by
    // zero.
    const std::int32_t period = std::max(8, sx(56));
    for (std::int32_t x = margin; x < margin + sx(400); ++x) {
        const std::int32_t t = (x - margin) % period;
        const std::int32_t half = period / 2;
        const std::int32_t u = t < half ? t : t - half;
        // Zero at both ends of the half period and sy(24) in its middle: with half 28, u 14 and
        // sy(24) = 24, it is 4 * 14 * 14 * 24 / 784 = 24. Multiplying first keeps the precision.
        const std::int32_t arc = 4 * u * (half - u) * sy(24) / (half * half);
        const std::int32_t wave = t < half ? -arc : arc;
        fillBox(page, x, base + wave, x + pen, base + wave + pen + 1);
    }
    return page;
}

// Uses no random numbers: the size alone decides the drawing.
SamplePage drawPlan(std::int32_t width, std::int32_t height) {
    SamplePage page = blankPage(width, height);
    fillBox(page, 0, 0, width, 3);
    fillBox(page, 0, height - 3, width, height);
    fillBox(page, 0, 0, 3, height);
    fillBox(page, width - 3, 0, width, height);
    // Positions are fractions of the page in whole numbers. At 800 x 600 the centre is (240, 270)
    // and the radii are 180 and 108.
    const std::int64_t cx = width * 3 / 10;
    const std::int64_t cy = height * 45 / 100;
    const std::int64_t outer = height * 3 / 10;
    const std::int64_t inner = height * 18 / 100;
    // Inside a ring of radius r and half-width w: (r - w)^2 < d^2 < (r + w)^2.
    const auto onRing = [](std::int64_t d2, std::int64_t r, std::int64_t w) {
        // Comparing squares needs no square root. For r = 180 and w = 2, d2 must lie between 31684
        // and 33124, both excluded.
        return (r - w) * (r - w) < d2 && d2 < (r + w) * (r + w);
    };
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const bool ring = onRing(d2, outer, 2) || onRing(d2, inner, 1);
            // Within the hatched area, every ninth diagonal is black, rising to the right because
            // x + y is constant along it.
            const bool hatch = x * 10 > width * 6 && x * 10 < width * 9 && y * 10 > height * 2 && y * 10 < height * 7 &&
                               (x + y) % 9 == 0;
            // Lines every 50 pixels, broken into dashes: blocks of 4 pixels are black and white in
            // turn.
            const bool grid = (x % 50 == 0 || y % 50 == 0) && (x / 4 + y / 4) % 2 == 0;
            if (ring || hatch || grid) page.setBlack(x, y);
        }
    }
    return page;
}

}  // namespace tarn::samples
