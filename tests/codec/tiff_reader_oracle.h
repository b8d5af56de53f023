// SPDX-License-Identifier: MIT
// libtiff as the encoder's oracle: it decodes our coded streams (as the one
// strip of an in-memory TIFF) and codes images itself, for byte comparison.
// The test images are made here by code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/codec/ccitt.h"

namespace tarn::test::encoder {

// A bi-level image in the codec's row layout: 0 white, 1 black, MSB first,
// (width + 7) / 8 bytes a row. Bits past the width are zero unless a test
// fills them with garbage on purpose.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bits;

    Image() = default;
    Image(std::int32_t w, std::int32_t h);
    std::size_t stride() const { return (static_cast<std::size_t>(width) + 7) / 8; }
    std::uint8_t* row(std::int32_t y) { return bits.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(std::int32_t y) const { return bits.data() + static_cast<std::size_t>(y) * stride(); }
    bool pixel(std::int32_t x, std::int32_t y) const;
    void set(std::int32_t x, std::int32_t y, bool black);
    // The same image with every bit past the width cleared.
    Image masked() const;
};

struct NamedImage {
    std::string name;
    Image image;
};

// Random pixels, the same for the same seed; about `blackPercent` black.
Image randomImage(std::int32_t width, std::int32_t height, std::uint32_t seed, int blackPercent);
// Every row alternates black/white pixel by pixel, starting black on even
// rows and white on odd ones.
Image checkerImage(std::int32_t width, std::int32_t height);
// The test set: random (fixed seeds, several densities), text-like blocks,
// all white, all black, checkerboards, black pixels at both row ends, random
// rows with garbage past the width, and runs of every length of both colours,
// over widths 1 to 5200 and heights 0 to 50.
std::vector<NamedImage> oracleImages();

// TIFF Compression and T4Options of a coding.
struct TiffCoding {
    int compression;
    std::uint32_t t4Options;
};
TiffCoding tiffCodingOf(tarn::codec::CcittCoding coding);

// Decodes `stream` as the single strip of a TIFF of that coding and size.
// Empty when libtiff refuses the data; `error` then holds its message.
std::optional<Image> libtiffDecode(tarn::codec::CcittCoding coding, const std::vector<std::uint8_t>& stream,
                                   std::int32_t width, std::int32_t height, std::string* error = nullptr);

// libtiff's own coding of `image` (its raw strip). libtiff takes the K of
// G3_2D from the YResolution tag, which is set to give `k` (2 or 4 only).
std::optional<std::vector<std::uint8_t>> libtiffEncode(tarn::codec::CcittCoding coding, const Image& image,
                                                       std::int32_t k, std::string* error = nullptr);

}  // namespace tarn::test::encoder
