// SPDX-License-Identifier: MIT
// Encode, then decode: an arbitrary bitmap coded as G3 1D, G3 2D (with an
// arbitrary K), G4 and PackBits must decode, strictly, to the same bitmap.
// An input is six parameter bytes (width, height, how to draw, K) and the
// drawing after them: the bytes as rows, or as lengths of alternating white
// and black runs (short or long) that run on across row ends; either way
// repeated until the bitmap is full. The CCITT encoders get rows whose bits
// past the width are set at random, which they must ignore.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"

using namespace tarn::fuzz;
using tarn::codec::CcittCoding;

namespace {

constexpr std::int32_t MAX_WIDTH = 262136;
constexpr std::int32_t MAX_HEIGHT = 32767;
// Four encodes and four decodes per input: a smaller bitmap than the decoder
// targets take.
constexpr std::int64_t MAX_PIXELS = std::int64_t{1} << 18;

struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
};

void drawBytes(Bitmap& bitmap, const std::uint8_t* drawing, std::size_t size) {
    if (size == 0) return;
    for (std::size_t i = 0; i < bitmap.bits.size(); ++i) bitmap.bits[i] = drawing[i % size];
}

void setPixel(Bitmap& bitmap, std::int64_t pixel) {
    const std::int64_t y = pixel / bitmap.width;
    const std::int64_t x = pixel % bitmap.width;
    bitmap.bits[static_cast<std::size_t>(y) * bitmap.stride + static_cast<std::size_t>(x / 8)] |=
        static_cast<std::uint8_t>(0x80u >> (x % 8));
}

void drawRuns(Bitmap& bitmap, const std::uint8_t* drawing, std::size_t size, std::int64_t scale) {
    if (size == 0) return;
    const std::int64_t total = std::int64_t{bitmap.width} * bitmap.height;
    bool black = false;
    std::int64_t pixel = 0;
    for (std::size_t i = 0; pixel < total; ++i, black = !black) {
        const std::int64_t run = std::min<std::int64_t>(drawing[i % size] * scale, total - pixel);
        if (black) {
            for (std::int64_t p = pixel; p < pixel + run; ++p) setPixel(bitmap, p);
        }
        pixel += run;
        // A stream of zero runs would draw nothing forever.
        if (i >= size && pixel == 0) break;
    }
}

// Bits past the width cleared: what a decoder gives back.
Bitmap masked(const Bitmap& bitmap) {
    Bitmap clean = bitmap;
    if (bitmap.width % 8 == 0) return clean;
    const std::size_t last = static_cast<std::size_t>(bitmap.width) / 8;
    const std::uint8_t keep = static_cast<std::uint8_t>(0xFF00u >> (bitmap.width % 8));
    for (std::int32_t y = 0; y < bitmap.height; ++y)
        clean.bits[static_cast<std::size_t>(y) * clean.stride + last] &= keep;
    return clean;
}

void checkDecodesTo(const std::vector<std::uint8_t>& stream, CcittCoding* coding, const Bitmap& expected) {
    std::vector<std::uint8_t> rows(expected.bits.size(), 0x5A);
    const tarn::codec::DecodeResult result =
        coding != nullptr ? tarn::codec::decodeCcitt(*coding, stream.data(), stream.size(), expected.width,
                                                     expected.height, rows.data(), expected.stride)
                          : tarn::codec::decodePackBits(stream.data(), stream.size(), expected.width, expected.height,
                                                        rows.data(), expected.stride);
    fuzzCheck(result.status == tarn::codec::DecodeStatus::Ok, "an encoded bitmap did not decode");
    fuzzCheck(result.rowsDecoded == expected.height, "an encoded bitmap decoded to fewer rows");
    fuzzCheck(rows == expected.bits, "an encoded bitmap decoded to other pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    Bitmap bitmap;
    bitmap.width = static_cast<std::int32_t>(bytes.take(3) % MAX_WIDTH) + 1;
    const std::int32_t height = static_cast<std::int32_t>(bytes.take(2) % (MAX_HEIGHT + 1));
    bitmap.height = static_cast<std::int32_t>(std::min<std::int64_t>(height, MAX_PIXELS / bitmap.width));
    const std::uint32_t how = bytes.take(1);
    const std::int32_t k = static_cast<std::int32_t>((how >> 2) % 8) + 1;
    bitmap.stride = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
    bitmap.bits.assign(bitmap.stride * static_cast<std::size_t>(bitmap.height), 0);
    switch (how % 3) {
        case 0: drawBytes(bitmap, bytes.rest(), bytes.restSize()); break;
        case 1: drawRuns(bitmap, bytes.rest(), bytes.restSize(), 1); break;
        default: drawRuns(bitmap, bytes.rest(), bytes.restSize(), 67); break;
    }
    const Bitmap expected = masked(bitmap);

    for (CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D, CcittCoding::G4}) {
        std::vector<std::uint8_t> stream;
        fuzzCheck(tarn::codec::encodeCcitt(coding, bitmap.bits.data(), bitmap.stride, bitmap.width, bitmap.height, k,
                                           stream) == tarn::codec::EncodeStatus::Ok,
                  "the CCITT encoder refused a valid bitmap");
        checkDecodesTo(stream, &coding, expected);
    }
    std::vector<std::uint8_t> packed;
    fuzzCheck(tarn::codec::encodePackBits(expected.bits.data(), expected.stride, expected.width, expected.height,
                                          packed) == tarn::codec::EncodeStatus::Ok,
              "the PackBits encoder refused a valid bitmap");
    checkDecodesTo(packed, nullptr, expected);
    return 0;
}
