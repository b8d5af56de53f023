// SPDX-License-Identifier: MIT
// PackBits: hand-made streams across rows and at their ends, and round trips
// through the encoder, with libtiff's PackBits decoder as a second reader.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/packbits.h"

namespace {

using tarn::codec::DecodeOptions;
using tarn::codec::decodePackBits;
using tarn::codec::DecodeStatus;
using tarn::codec::encodePackBits;
using tarn::codec::EncodeStatus;
using tarn::test::Bitmap;
using Bytes = std::vector<std::uint8_t>;

// The status is what strict decoding gives; the test derives the lenient result from it. The
// position fields come last and have defaults, so cases that decode fully can omit them.
struct PackBitsCase {
    const char* name;
    std::int32_t width;  // 3 rows
    Bytes stream;
    DecodeStatus status;
    std::int32_t rowsDecoded;
    Bytes rows;  // all rows, 3 * (width + 7) / 8 bytes
    // Where the data broke (all 0 when it did not): the row and column of
    // the byte the failing run would begin at, and the run's header byte.
    std::int32_t row = 0;
    // Counted in pixels, so the second byte of a row is column 8.
    std::int32_t column = 0;
    // When the data ends where a header is due, this is the size of the stream, as with 2 in
    // EndsAfterNoOps.
    std::size_t byteOffset = 0;
};

// 128 copies of 0xAA, a literal of 128 bytes 0..127, and nothing for row 2.
Bytes longestRuns() {
    // A header above 0x80 repeats the next byte 257 - header times, so 0x81 gives 128 copies. One
    // below 0x80 is followed by header + 1 literal bytes, so 0x7F gives 128. The stream is 2 + 1 +
    // 128 = 131 bytes long, the offset its case expects.
    Bytes stream = {0x81, 0xAA, 0x7F};
    for (int i = 0; i < 128; ++i) stream.push_back(static_cast<std::uint8_t>(i));
    return stream;
}

const std::vector<PackBitsCase>& packBitsCases() {
    // Runs may cross rows, but a run that fails leaves nothing behind, and the row it began in is
    // zeroed and not counted. In RepeatFromMidRowPastTheLastRow the literal fills row 0 and the
    // first byte of row 1. Then 0xFC asks for 5 copies where 3 bytes are left, so the failure is
    // at row 1, column 8, header offset 4, and the 3 already placed in row 1 is cleared.
    static const std::vector<PackBitsCase> cases = {
        {"LiteralAndRepeatAcrossRows", 16, {0x02, 1, 2, 3, 0xFE, 9}, DecodeStatus::Ok, 3, {1, 2, 3, 9, 9, 9}},
        {"NoOpSkipped", 16, {0x80, 0x00, 7, 0x80, 0x80, 0xFC, 4, 0x80}, DecodeStatus::Ok, 3, {7, 4, 4, 4, 4, 4}},
        {"OneRunForAllRows", 16, {0xFB, 0x3C}, DecodeStatus::Ok, 3, Bytes(6, 0x3C)},
        {"LongestRuns", 1024, longestRuns(), DecodeStatus::PrematureEnd, 2, {}, 2, 0, 131},
        {"BytesAfterTheLastRowIgnored", 8, {0x02, 5, 6, 7, 0xFF, 0x13, 0x42}, DecodeStatus::Ok, 3, {5, 6, 7}},
        {"PaddingBitsCleared", 12, {0xFB, 0xFF}, DecodeStatus::Ok, 3, {0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0}},
        {"RepeatPastTheLastRow",
         16,
         {0x03, 1, 2, 3, 4, 0xFD, 8},
         DecodeStatus::RunTooLong,
         2,
         {1, 2, 3, 4, 0, 0},
         2,
         0,
         5},
        {"RepeatFromMidRowPastTheLastRow",
         16,
         {0x02, 1, 2, 3, 0xFC, 9},
         DecodeStatus::RunTooLong,
         1,
         {1, 2, 0, 0, 0, 0},
         1,
         8,
         4},
        {"LiteralPastTheLastRow", 16, {0x06, 1, 2, 3, 4, 5, 6, 7}, DecodeStatus::RunTooLong, 0, Bytes(6, 0), 0, 0, 0},
        {"LiteralCut", 16, {0x01, 1, 2, 0x03, 3, 4, 5}, DecodeStatus::PrematureEnd, 1, {1, 2, 0, 0, 0, 0}, 1, 0, 3},
        {"RepeatWithoutItsByte", 16, {0x01, 1, 2, 0xFE}, DecodeStatus::PrematureEnd, 1, {1, 2, 0, 0, 0, 0}, 1, 0, 3},
        {"RepeatWithoutItsByteMidRow", 24, {0x00, 7, 0xFE}, DecodeStatus::PrematureEnd, 0, Bytes(9, 0), 0, 8, 2},
        {"EndsAfterNoOps", 16, {0x80, 0x80}, DecodeStatus::PrematureEnd, 0, Bytes(6, 0), 0, 0, 2},
        {"Empty", 16, {}, DecodeStatus::PrematureEnd, 0, Bytes(6, 0)},
    };
    return cases;
}

class PackBitsStreams : public testing::TestWithParam<PackBitsCase> {};

TEST_P(PackBitsStreams, DecodeStrictAndLenient) {
    const PackBitsCase& c = GetParam();
    // Rounded up to whole bytes: 12 pixels take 2.
    const std::size_t rowBytes = static_cast<std::size_t>(c.width + 7) / 8;
    Bytes expected = c.rows;
    if (expected.empty()) {  // LongestRuns: rows of 128 bytes
        // Row 2 stays zero in the expectation, because the stream ends after two rows.
        expected.assign(rowBytes * 3, 0);
        std::fill(expected.begin(), expected.begin() + 128, 0xAA);
        for (int i = 0; i < 128; ++i) expected[static_cast<std::size_t>(128 + i)] = static_cast<std::uint8_t>(i);
    }
    const Bytes data(c.stream);
    // Both modes must give the same rows, count and position. Lenient decoding differs in
    // reporting Ok and setting damaged where strict decoding reports the error.
    for (const bool lenient : {false, true}) {
        SCOPED_TRACE(lenient ? "lenient" : "strict");
        // The fill is neither 0 nor a value the cases expect, so rows that should be zero pass
        // only if the decoder cleared them.
        Bytes rows(rowBytes * 3, 0xA5);
        const auto result =
            decodePackBits(data.data(), data.size(), c.width, 3, rows.data(), rowBytes, DecodeOptions{lenient});
        EXPECT_EQ(result.status, lenient ? DecodeStatus::Ok : c.status);
        EXPECT_EQ(result.damaged, lenient && c.status != DecodeStatus::Ok);
        EXPECT_EQ(result.rowsDecoded, c.rowsDecoded);
        EXPECT_EQ(result.row, c.row);
        EXPECT_EQ(result.column, c.column);
        EXPECT_EQ(result.byteOffset, c.byteOffset);
        EXPECT_EQ(rows, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PackBitsStreams, testing::ValuesIn(packBitsCases()),
                         [](const testing::TestParamInfo<PackBitsCase>& param) {
                             // GoogleTest builds the test names from these, so each case name must
                             // be unique and made of letters, digits or underscores.
                             return std::string(param.param.name);
                         });

// 0xFB gives six copies of 0x11. At 9 pixels the second byte of a row holds one pixel, the top
// bit, which is 0 in 0x11, so the byte becomes 0x00. The three bytes between rows keep their 0x77.
TEST(PackBits, DecodesIntoAWiderStride) {
    const Bytes data = {0xFB, 0x11};  // six bytes for 3 rows of 2
    Bytes rows(3 * 5, 0x77);
    const auto result = decodePackBits(data.data(), data.size(), 9, 3, rows.data(), 5);
    EXPECT_EQ(result.status, DecodeStatus::Ok);
    EXPECT_EQ(rows, (Bytes{0x11, 0x00, 0x77, 0x77, 0x77, 0x11, 0x00, 0x77, 0x77, 0x77, 0x11, 0x00, 0x77, 0x77, 0x77}));
}

// Arguments that leave no room for the rows, or give none to read: an error
// of their own, and nothing written.
TEST(PackBits, RefusesBadArguments) {
    const Bytes data = {0xFB, 0x11};
    Bytes rows(6, 0x5A);
    EXPECT_EQ(decodePackBits(data.data(), data.size(), 0, 3, rows.data(), 2).status, DecodeStatus::BadArgument);
    // 17 pixels need 3 bytes, one more than the stride.
    EXPECT_EQ(decodePackBits(data.data(), data.size(), 17, 3, rows.data(), 2).status, DecodeStatus::BadArgument);
    EXPECT_EQ(decodePackBits(data.data(), data.size(), 16, 3, nullptr, 2).status, DecodeStatus::BadArgument);
    EXPECT_EQ(rows, Bytes(6, 0x5A));

    struct Case {
        const char* name;
        const std::uint8_t* rows;
        std::size_t stride;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {"width 0", rows.data(), 2, 0, 3},     {"width -1", rows.data(), 2, -1, 3},
        {"height -1", rows.data(), 2, 16, -1}, {"stride short", rows.data(), 1, 16, 3},
        {"no rows", nullptr, 2, 16, 3},
    };
    for (const Case& c : cases) {
        // The vector starts with contents, so a refused call that cleared it or appended to it
        // would show.
        Bytes out{1, 2, 3};
        EXPECT_EQ(encodePackBits(c.rows, c.stride, c.width, c.height, out), EncodeStatus::BadArgument) << c.name;
        EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.name;
    }
    // No rows to encode: nothing appended, and no rows needed.
    Bytes out{1, 2, 3};
    // A null pointer and a stride of 0 are accepted here because the height is 0; with rows to
    // read, the cases above refuse both a null pointer and a short stride.
    EXPECT_EQ(encodePackBits(nullptr, 0, 16, 0, out), EncodeStatus::Ok);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(PackBits, EncodesLongestRunsAndLiterals) {
    Bytes row(300);
    // From index 200 on, neighbouring bytes differ, even where the value wraps from 255 to 0 at
    // index 256, so the last 100 bytes hold no repeat.
    for (std::size_t i = 0; i < 300; ++i) row[i] = static_cast<std::uint8_t>(i < 200 ? 0 : i);
    Bytes out;
    ASSERT_EQ(encodePackBits(row.data(), row.size(), 300 * 8, 1, out), EncodeStatus::Ok);
    // A run holds at most 128 bytes, so the 200 zeros are split, and 0xB9 is 257 - 72.
    Bytes expected = {0x81, 0x00, 0xB9, 0x00, 99};  // 128 + 72 zeros, then 100 literal bytes
    for (std::size_t i = 200; i < 300; ++i) expected.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(out, expected);

    // The pair of 2s stays inside the literal that the 1 began, where a separate repeat would save
    // nothing. Three 3s do end the literal, and the 4s after that repeat form a repeat of their
    // own, two bytes instead of three.
    Bytes mixed = {1, 2, 2, 3, 3, 3, 4, 4};
    out.clear();
    ASSERT_EQ(encodePackBits(mixed.data(), mixed.size(), 64, 1, out), EncodeStatus::Ok);
    EXPECT_EQ(out, (Bytes{0x02, 1, 2, 2, 0xFE, 3, 0xFF, 4}));
}

TEST(PackBits, RoundTripsEveryImage) {
    for (const auto& [name, image] : tarn::test::oracleImages()) {
        SCOPED_TRACE(name);
        Bytes stream;
        ASSERT_EQ(encodePackBits(image.bits.data(), image.stride(), image.width, image.height, stream),
                  EncodeStatus::Ok);
        Bitmap decoded(image.width, image.height);
        const auto result = decodePackBits(stream.data(), stream.size(), image.width, image.height, decoded.bits.data(),
                                           decoded.stride());
        EXPECT_EQ(result.status, DecodeStatus::Ok);
        EXPECT_EQ(result.rowsDecoded, image.height);
        EXPECT_EQ(decoded.bits, image.bits);

        // A mistake shared by the encoder and decoder here would cancel out in the round trip;
        // libtiff reading the same stream would expose it.
        const auto oracle = tarn::test::libtiffDecode(stream, image.width, image.height, {COMPRESSION_PACKBITS, 0, -1});
        ASSERT_TRUE(oracle.has_value());
        EXPECT_EQ(oracle->bits, image.bits);
    }
}

// Ten pixels leave two in the second byte, so 0xFF becomes 0xC0. The clearing has to come before
// the runs are chosen: uncleared, the two equal bytes would form a repeat instead of the literal
// expected here.
TEST(PackBits, EncodesPaddingBitsAsZero) {
    const Bytes row = {0xFF, 0xFF};
    Bytes out;
    ASSERT_EQ(encodePackBits(row.data(), 2, 10, 1, out), EncodeStatus::Ok);
    EXPECT_EQ(out, (Bytes{0x01, 0xFF, 0xC0}));
}

}  // namespace
