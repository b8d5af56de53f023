// SPDX-License-Identifier: MIT
// measureCcitt gives what a strict decodeCcitt gives, row for row and byte
// for byte, for whole, trailing-junk, cut and damaged streams of every
// coding: a host that proves a stream by measuring it copies exactly what a
// decode would have proven.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_measure.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::test::Bitmap;

// Pairs the coding our codec is told with the libtiff settings that write the matching stream; the
// two must describe the same coding, or the whole-stream checks fail.
struct MeasureCase {
    const char* name;
    CcittCoding coding;
    tarn::test::TiffCoding tiff;
    // Has the test append an RTC to libtiff's G3 output. G4 rows leave it false, as their streams
    // are expected to carry an end marker already.
    bool addRtc;
};

const MeasureCase MEASURE_CASES[] = {
    {"G4", CcittCoding::G4, {4, 0, -1}, false},
    {"G3_1D", CcittCoding::G3_1D, {3, 0, -1}, false},
    {"G3_1D_Rtc", CcittCoding::G3_1D, {3, 0, -1}, true},
    {"G3_1D_FillBits_Rtc", CcittCoding::G3_1D, {3, GROUP3OPT_FILLBITS, -1}, true},
    {"G3_1D_NoEol", CcittCoding::G3_1D, {3, 0, FAXMODE_NOEOL}, false},
    {"G3_2D", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}, false},
    {"G3_2D_Rtc", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}, true},
};

// Compares every field of the two results; the decode is strict.
void expectSameAsDecode(CcittCoding coding, const std::vector<std::uint8_t>& data, std::size_t size, std::int32_t width,
                        std::int32_t height) {
    // Needed only as the decoder's output; measureCcitt takes no pixel buffer, and the pixels are
    // not compared.
    Bitmap rows(width, height);
    // `size` may be less than data.size(): a cut stream is passed as a prefix of the whole one, so
    // both calls must stop at `size`.
    const DecodeResult decoded =
        tarn::codec::decodeCcitt(coding, data.data(), size, width, height, rows.bits.data(), rows.stride());
    const DecodeResult measured = tarn::codec::measureCcitt(coding, data.data(), size, width, height);
    EXPECT_EQ(measured.status, decoded.status);
    EXPECT_EQ(measured.rowsDecoded, decoded.rowsDecoded);
    EXPECT_EQ(measured.bytesUsed, decoded.bytesUsed);
    EXPECT_EQ(measured.endMarker, decoded.endMarker);
    EXPECT_EQ(measured.row, decoded.row);
    EXPECT_EQ(measured.column, decoded.column);
    EXPECT_EQ(measured.byteOffset, decoded.byteOffset);
    // Held to false rather than to the decode's value, even when the status reports an error.
    EXPECT_FALSE(measured.damaged);
}

class Measure : public testing::TestWithParam<MeasureCase> {};

// Whole streams, with junk after them, and cut at every length.
TEST_P(Measure, AgreesWithDecodeOnWholeAndCutStreams) {
    const MeasureCase& c = GetParam();
    // The widths 45 and 300 are not multiples of 8, so their rows end inside a byte; the last
    // image has no pixel set by the test.
    for (const Bitmap& image :
         {tarn::test::randomBitmap(1728, 30, 7, 8), tarn::test::randomBitmap(45, 8, 3, 30), Bitmap(300, 12)}) {
        SCOPED_TRACE(image.width);
        auto stream = tarn::test::libtiffEncode(image, c.tiff);
        ASSERT_TRUE(stream.has_value());
        if (c.addRtc) tarn::test::appendRtc(*stream, c.coding == CcittCoding::G3_2D);
        const DecodeResult whole =
            tarn::codec::measureCcitt(c.coding, stream->data(), stream->size(), image.width, image.height);
        EXPECT_EQ(whole.status, DecodeStatus::Ok);
        EXPECT_EQ(whole.rowsDecoded, image.height);
        // G3 streams without an added RTC are left unpinned here; expectSameAsDecode still
        // compares their endMarker.
        if (c.coding == CcittCoding::G4 || c.addRtc) {
            EXPECT_TRUE(whole.endMarker);
        }
        EXPECT_LE(whole.bytesUsed, stream->size());
        // Junk after the stream: never measured in.
        std::vector<std::uint8_t> junked = *stream;
        junked.insert(junked.end(), {0xFF, 0x13, 0x00, 0x80, 0x01});
        expectSameAsDecode(c.coding, junked, junked.size(), image.width, image.height);
        // Streams of up to 400 bytes are cut at every length, 0 and the whole included. Longer
        // ones are sampled: 1000 bytes give 0, 37, ... 999, which is 28 sizes.
        const std::size_t step = stream->size() > 400 ? 37 : 1;
        for (std::size_t size = 0; size <= stream->size(); size += step) {
            SCOPED_TRACE("size " + std::to_string(size));
            expectSameAsDecode(c.coding, *stream, size, image.width, image.height);
        }
    }
}

// Flipped bits anywhere and pure junk: the same damage at the same place.
TEST_P(Measure, AgreesWithDecodeOnDamage) {
    const MeasureCase& c = GetParam();
    const Bitmap image = tarn::test::randomBitmap(100, 10, 5, 20);
    const auto stream = tarn::test::libtiffEncode(image, c.tiff);
    ASSERT_TRUE(stream.has_value());
    // A step of 3 shares no factor with 8, so every three bytes all eight bit positions get
    // flipped once.
    for (std::size_t bit = 0; bit < stream->size() * 8; bit += 3) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        std::vector<std::uint8_t> damaged = *stream;
        // Bits count from the top of each byte: bit 12 is in byte 1 under mask 0x80 >> 4 = 0x08.
        damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        // A flipped stream may still decode, so only agreement is asserted, not failure.
        expectSameAsDecode(c.coding, damaged, damaged.size(), image.width, image.height);
    }
    // Fixed start and kept across the loop: each run repeats the same junk, while each buffer
    // continues the sequence.
    std::uint32_t state = 9;
    for (int seed = 0; seed < 30; ++seed) {
        // Lengths stay within 1 to 61, never empty: seed 0 gives 1, seed 9 gives 1 + 63 % 61 = 3.
        std::vector<std::uint8_t> junk(static_cast<std::size_t>(1 + seed * 7 % 61));
        for (std::uint8_t& byte : junk) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        expectSameAsDecode(c.coding, junk, junk.size(), 1728, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, Measure, testing::ValuesIn(MEASURE_CASES),
                         [](const testing::TestParamInfo<MeasureCase>& param) {
                             // Names become test name suffixes, so they must be unique within the
                             // table.
                             return std::string(param.param.name);
                         });

TEST(MeasureArguments, EmptyAndBadSizes) {
    const std::vector<std::uint8_t> data = {0x00, 0x10, 0x01};
    EXPECT_EQ(tarn::codec::measureCcitt(CcittCoding::G4, data.data(), data.size(), 0, 5).status,
              DecodeStatus::BadArgument);
    // No rows is a valid request that succeeds at once, unlike the zero width above.
    const DecodeResult none = tarn::codec::measureCcitt(CcittCoding::G4, data.data(), data.size(), 8, 0);
    EXPECT_EQ(none.status, DecodeStatus::Ok);
    EXPECT_EQ(none.rowsDecoded, 0);
    // No data at all: as the decoder, an early end.
    EXPECT_EQ(tarn::codec::measureCcitt(CcittCoding::G4, nullptr, 10, 8, 2).status, DecodeStatus::PrematureEnd);
}

}  // namespace
