// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/orientation.h"

#include <utility>

#include "toolkit/codec/row_bits.h"

namespace tarn::smptool {

namespace {

// Where stored pixel (x, y) of a w x h page goes on the upright page. The
// tag names the sides that stored row 0 and stored column 0 show as: 2
// (top, right) mirrors the columns, 4 (bottom, left) the rows, 3 both; 5
// (left, top) transposes, 6 (right, top) is a quarter turn clockwise, 7
// (right, bottom) transposes the other way, 8 (left, bottom) is a quarter
// turn anticlockwise.
std::pair<std::int64_t, std::int64_t> uprightPosition(int orientation, std::int64_t x, std::int64_t y, std::int64_t w,
                                                      std::int64_t h) {
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {h - 1 - y, x};
        case 7: return {h - 1 - y, w - 1 - x};
        case 8: return {y, w - 1 - x};
        default: return {x, y};
    }
}

}  // namespace

host::Image uprightImage(const host::Image& stored, int orientation) {
    if (!isOrientation(orientation) || orientation == UPRIGHT) return stored;
    const bool swap = swapsAxes(orientation);
    host::Image upright = host::Image::blank(swap ? stored.height : stored.width, swap ? stored.width : stored.height);
    upright.xResolution = swap ? stored.yResolution : stored.xResolution;
    upright.yResolution = swap ? stored.xResolution : stored.yResolution;
    const std::size_t rowBytes = codec::rowBytes(stored.width);
    for (std::int32_t y = 0; y < stored.height; ++y) {
        const std::uint8_t* row = stored.row(y);
        for (std::size_t byte = 0; byte < rowBytes; ++byte) {
            if (row[byte] == 0) continue;  // most of a bi-level page is white: skip it a byte at a time
            const auto first = static_cast<std::int64_t>(byte * 8);
            for (std::int64_t x = first; x < first + 8 && x < stored.width; ++x) {
                if (!codec::isBlack(row, x)) continue;
                const auto [ux, uy] = uprightPosition(orientation, x, y, stored.width, stored.height);
                codec::setBlack(upright.row(static_cast<std::int32_t>(uy)), ux);
            }
        }
    }
    return upright;
}

}  // namespace tarn::smptool
