// SPDX-License-Identifier: MIT
// Decoding a bi-level page straight into a smaller grey picture by area
// averaging: every output pixel is the share of white in the part of the
// page it covers, so that text shrunk many times stays legible as grey
// rather than losing the strokes that fall between sampled pixels. A CCITT
// page is summed from each row's changing elements and a PackBits page from
// each row as it is unpacked: no page of pixels is ever drawn, and the cost
// is the decode's reading alone plus a few additions a black run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/ccitt.h"

namespace tarn::codec {

// The grey picture: outWidth x outHeight bytes, row r at grey + r * outWidth;
// 0 is black, 255 white. Every output pixel covers width / outWidth by
// height / outHeight source pixels (fractions included: a source pixel
// split between two output pixels counts in each by the part of it that
// lies there), so the picture is never enlarged: 1 <= outWidth <= width and
// 1 <= outHeight <= height.
struct ScaledTarget {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* grey = nullptr;
};

// The shrunk picture of `height` rows of `width` pixels of `coding`, decoded
// from data[0, size) strictly, as decodeCcitt does: the result is what a
// strict decodeCcitt of the same data returns (status, rows, where it
// broke). Anything but Ok leaves the picture's bytes unspecified. A target
// that is no shrinking of the page (or null) gives BadArgument.
DecodeResult decodeScaledCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                               std::int32_t height, const ScaledTarget& target);

// The same for one PackBits stream of the whole page (packbits.h); the
// result is what a strict decodePackBits returns.
DecodeResult decodeScaledPackBits(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                                  const ScaledTarget& target);

// The same for uncompressed rows of (width + 7) / 8 bytes, one after another
// in data[0, size); data that ends before the last row gives PrematureEnd
// (row, column and byteOffset where it ends), as it holds no page.
DecodeResult scaleRows(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                       const ScaledTarget& target);

}  // namespace tarn::codec
