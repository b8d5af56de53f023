// SPDX-License-Identifier: MIT
#include "fuzz/decode_harness.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::fuzz {

namespace {

// Neither all white (0x00) nor all black (0xFF), so a stray write of either shows.
constexpr std::uint8_t GUARD = 0xA5;
constexpr std::size_t GUARD_BYTES = 16;

// Row 0 starts GUARD_BYTES into the buffer; rowOf adds that offset, so rows should be reached
// through it.
struct Decoded {
    codec::DecodeResult result;
    std::vector<std::uint8_t> buffer;  // guard, rows, guard
};

Decoded decodeGuarded(DecodeFunction decode, const std::uint8_t* data, std::size_t size, std::int32_t width,
                      std::int32_t height, std::size_t stride, bool lenient) {
    Decoded decoded;
    // The rows are filled with the guard value too, not with 0. A row the decoder never touches
    // therefore fails the white check in fuzzDecoder instead of passing by luck.
    decoded.buffer.assign(GUARD_BYTES + stride * static_cast<std::size_t>(height) + GUARD_BYTES, GUARD);
    codec::DecodeOptions options;
    options.lenient = lenient;
    decoded.result = decode(data, size, width, height, decoded.buffer.data() + GUARD_BYTES, stride, options);
    return decoded;
}

// With a stride of 3, row 2 starts at byte 16 + 3 * 2 = 22.
const std::uint8_t* rowOf(const Decoded& decoded, std::size_t stride, std::int32_t row) {
    return decoded.buffer.data() + GUARD_BYTES + stride * static_cast<std::size_t>(row);
}

// Covers all height rows, not just the decoded ones, so rows after the damage must also have clear
// bits past the width.
void checkLayout(const Decoded& decoded, std::int32_t width, std::int32_t height, std::size_t stride) {
    const std::size_t rowBytes = codec::rowBytes(width);
    const auto padMask = static_cast<std::uint8_t>(~codec::lastByteMask(width));
    const std::uint8_t* start = decoded.buffer.data();
    const std::uint8_t* end = start + decoded.buffer.size();
    fuzzCheck(std::all_of(start, start + GUARD_BYTES, [](std::uint8_t b) { return b == GUARD; }),
              "the decoder wrote before the first row");
    fuzzCheck(std::all_of(end - GUARD_BYTES, end, [](std::uint8_t b) { return b == GUARD; }),
              "the decoder wrote after the last row");
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* row = rowOf(decoded, stride, r);
        fuzzCheck((row[rowBytes - 1] & padMask) == 0, "bits past the width are not 0");
        // With no padding the range is empty and the check passes.
        fuzzCheck(std::all_of(row + rowBytes, row + stride, [](std::uint8_t b) { return b == GUARD; }),
                  "the decoder wrote into the padding between rows");
    }
}

// Compares the pixel bytes only; the padding is checkLayout's concern. With 0 rows the result is
// true.
bool rowsEqual(const Decoded& a, const Decoded& b, std::size_t stride, std::int32_t rowBytes, std::int32_t rows) {
    for (std::int32_t r = 0; r < rows; ++r) {
        if (std::memcmp(rowOf(a, stride, r), rowOf(b, stride, r), static_cast<std::size_t>(rowBytes)) != 0)
            return false;
    }
    return true;
}

}  // namespace

int fuzzDecoder(DecodeFunction decode, const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    const std::int32_t width = static_cast<std::int32_t>(bytes.take(3) % FUZZ_MAX_WIDTH) + 1;
    std::int32_t height = static_cast<std::int32_t>(bytes.take(2) % (FUZZ_MAX_HEIGHT + 1));
    // Bounds width times height to 1048576 pixels: a width of 1000 allows at most 1048 rows.
    height = static_cast<std::int32_t>(std::min<std::int64_t>(height, FUZZ_MAX_PIXELS / width));
    // 0 to 4 spare bytes after each row, so a decoder that confuses the stride with the row's
    // length is found out.
    const std::size_t padding = bytes.take(1) % 5;
    const auto rowBytes = static_cast<std::int32_t>(codec::rowBytes(width));
    const std::size_t stride = static_cast<std::size_t>(rowBytes) + padding;

    // The stream in a buffer of its own exact size, so that a read past its
    // end is caught.
    const std::vector<std::uint8_t> stream(bytes.rest(), bytes.rest() + bytes.restSize());
    // The two runs differ only in the lenient flag, so any difference between them comes from
    // that.
    const Decoded strict = decodeGuarded(decode, stream.data(), stream.size(), width, height, stride, false);
    const Decoded lenient = decodeGuarded(decode, stream.data(), stream.size(), width, height, stride, true);
    checkLayout(strict, width, height, stride);
    checkLayout(lenient, width, height, stride);

    const std::int32_t decodedRows = strict.result.rowsDecoded;
    // Comes before decodedRows serves as a row bound below, where a value out of range would make
    // the harness itself read outside the buffers.
    fuzzCheck(decodedRows >= 0 && decodedRows <= height, "rowsDecoded outside [0, height]");
    fuzzCheck(lenient.result.rowsDecoded >= 0 && lenient.result.rowsDecoded <= height,
              "lenient rowsDecoded outside [0, height]");
    fuzzCheck(!strict.result.damaged, "strict decoding reported lenient damage");
    fuzzCheck(lenient.result.status == codec::DecodeStatus::Ok, "lenient decoding did not end Ok");
    // Lenient decoding meets the damage that ends strict decoding first, at
    // the same place.
    const codec::DecodeResult& broke = strict.result;
    // Runs for undamaged streams too: both results must then carry the same values in these
    // fields.
    fuzzCheck(lenient.result.row == broke.row && lenient.result.column == broke.column &&
                  lenient.result.byteOffset == broke.byteOffset,
              "lenient decoding reported its first damage elsewhere than strict decoding");
    if (strict.result.status == codec::DecodeStatus::Ok) {
        fuzzCheck(decodedRows == height, "strict decoding ended Ok before the last row");
        fuzzCheck(!lenient.result.damaged, "lenient decoding saw damage where strict decoding saw none");
        fuzzCheck(lenient.result.rowsDecoded == height, "lenient decoding decoded fewer rows than strict");
        fuzzCheck(rowsEqual(strict, lenient, stride, rowBytes, height), "strict and lenient rows differ");
        return 0;
    }
    // Rows count from 0, so after 5 decoded rows (0 to 4) the damage belongs to row 5.
    fuzzCheck(broke.row == decodedRows, "the damage is reported in another row than the first not decoded");
    // The width itself is allowed, as a place just after the last pixel; likewise the data's size
    // below, for a stream that ran out.
    fuzzCheck(broke.column >= 0 && broke.column <= width, "the damage is reported outside the row");
    fuzzCheck(broke.byteOffset <= stream.size(), "the damage is reported past the data");
    // Stops at decodedRows, because from the damaged row on the lenient decode may hold pixels
    // where the strict one is white.
    fuzzCheck(rowsEqual(strict, lenient, stride, rowBytes, decodedRows),
              "lenient decoding lost rows that strict decoding decoded before the damage");
    // Starts at the damaged row itself, so pixels decoded in it before the damage must not remain.
    for (std::int32_t r = decodedRows; r < height; ++r) {
        const std::uint8_t* row = rowOf(strict, stride, r);
        fuzzCheck(std::all_of(row, row + rowBytes, [](std::uint8_t b) { return b == 0; }),
                  "an undecoded row of a strict decode is not white");
    }
    return 0;
}

}  // namespace tarn::fuzz
