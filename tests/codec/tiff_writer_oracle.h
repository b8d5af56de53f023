// SPDX-License-Identifier: MIT
// libtiff as the decoder's oracle: it codes bitmaps into CCITT streams (one
// strip of an in-memory TIFF, read back raw) and decodes raw streams, and the
// test images that go through it are made here by code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test {

// A bi-level image in the codec's row layout: 0 white, 1 black, MSB first,
// (width + 7) / 8 bytes a row with zero padding bits.
struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bits;

    Bitmap() = default;
    Bitmap(std::int32_t w, std::int32_t h);
    std::size_t stride() const { return static_cast<std::size_t>(width + 7) / 8; }
    std::uint8_t* row(std::int32_t y) { return bits.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(std::int32_t y) const { return bits.data() + static_cast<std::size_t>(y) * stride(); }
    bool pixel(std::int32_t x, std::int32_t y) const;
    void set(std::int32_t x, std::int32_t y, bool black);
};

struct NamedBitmap {
    std::string name;
    Bitmap image;
};

// Images of every shape the codec has to handle: random (fixed seeds),
// text-like blocks, all white, all black, pixels alternating along and across
// rows, and single black pixels at the row ends, over widths from 1 to 5200.
std::vector<NamedBitmap> oracleImages();

// Rows whose pixels alternate black/white starting black, every row alike.
Bitmap alternatingRows(std::int32_t width, std::int32_t height);
// Random pixels, the same for the same seed; `blackPercent` of them black.
Bitmap randomBitmap(std::int32_t width, std::int32_t height, std::uint32_t seed, int blackPercent);

// TIFF Compression 3 with its T4Options, or Compression 4 (t4Options unused).
struct TiffCoding {
    int compression = 3;
    std::uint32_t t4Options = 0;
    // libtiff's own fax mode bits (FAXMODE_*): e.g. no EOLs, or RTC at the end.
    int faxMode = -1;  // -1: libtiff's default
};

// The coded strip libtiff writes for `image`, or nothing when libtiff refuses
// (its message in `error`).
std::optional<std::vector<std::uint8_t>> libtiffEncode(const Bitmap& image, const TiffCoding& coding,
                                                       std::string* error = nullptr);

// The rows libtiff decodes from the raw strip `stream`, or nothing when it
// reports an error.
std::optional<Bitmap> libtiffDecode(const std::vector<std::uint8_t>& stream, std::int32_t width, std::int32_t height,
                                    const TiffCoding& coding, std::string* error = nullptr);

// The six EOLs (G3 1D) or six EOL+1 (G3 2D) of RTC, appended after the last
// byte, which is padded with zero bits first.
void appendRtc(std::vector<std::uint8_t>& stream, bool twoDimensional);

// The bit positions just past each EOL of a stream: eleven or more 0 bits and
// a 1, which the codes of a row never contain.
std::vector<std::size_t> eolBitEnds(const std::vector<std::uint8_t>& stream);

// A G4 stream as libtiff writes it (which always ends in EOFB) without its
// EOFB: cut at the EOFB's first bit, the last byte padded with 0 bits.
std::vector<std::uint8_t> withoutEofb(const std::vector<std::uint8_t>& stream);

}  // namespace tarn::test
