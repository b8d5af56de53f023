// SPDX-License-Identifier: MIT
// Turning a page stored in one of the eight orientations (TIFF's
// Orientation tag, numbered as EXIF numbers them) upright, as viewers show
// it. 1 is stored upright; 2 to 4 are mirrored or turned half round; 5 to 8
// store the columns as rows, so the upright page swaps width and height,
// and with them the horizontal and vertical resolution.
#pragma once

#include <cstdint>

#include "toolkit/hostlib/image.h"

namespace tarn::smptool {

constexpr int UPRIGHT = 1;

// True for 1 to 8.
constexpr bool isOrientation(int orientation) { return orientation >= 1 && orientation <= 8; }
// True when the upright page is the stored one turned a quarter: 5 to 8.
constexpr bool swapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// The upright page of `stored`, kept in `orientation` (1 to 8; anything
// else is taken as 1, as libtiff does). Its rows keep the layout of
// toolkit/codec/row_bits.h; the caller has checked that the upright size can
// be allocated, which for 5 to 8 is the stored size swapped.
host::Image uprightImage(const host::Image& stored, int orientation);

}  // namespace tarn::smptool
