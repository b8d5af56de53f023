// SPDX-License-Identifier: MIT
// How much of a stream a strict decode uses: the rows and the end marker
// that follows them whole, never the bytes after it, so that a host can copy
// exactly the stream into another file.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::decodeCcitt;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::test::Bitmap;

const std::vector<std::uint8_t> JUNK = {0xFF, 0x13, 0x00, 0x80, 0x01};

DecodeResult decodeAll(CcittCoding coding, const std::vector<std::uint8_t>& stream, const Bitmap& image) {
    Bitmap decoded(image.width, image.height);
    return decodeCcitt(coding, stream.data(), stream.size(), image.width, image.height, decoded.bits.data(),
                       decoded.stride());
}

struct ExtentCase {
    const char* name;
    CcittCoding coding;
    tarn::test::TiffCoding tiff;
    bool addRtc;  // G3: append RTC (libtiff writes none by default)
};

const ExtentCase EXTENT_CASES[] = {
    {"G4", CcittCoding::G4, {4, 0, -1}, false},
    {"G3_1D_Rtc", CcittCoding::G3_1D, {3, 0, -1}, true},
    {"G3_1D_FillBits_Rtc", CcittCoding::G3_1D, {3, GROUP3OPT_FILLBITS, -1}, true},
    {"G3_2D_Rtc", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}, true},
};

class DecoderExtent : public testing::TestWithParam<ExtentCase> {};

// With the marker: the whole stream and no byte of the junk after it.
TEST_P(DecoderExtent, EndsWithTheEndMarker) {
    const ExtentCase& c = GetParam();
    for (const Bitmap& image :
         {tarn::test::randomBitmap(1728, 40, 7, 8), tarn::test::randomBitmap(13, 5, 3, 50), Bitmap(300, 12)}) {
        SCOPED_TRACE(image.width);
        auto stream = tarn::test::libtiffEncode(image, c.tiff);
        ASSERT_TRUE(stream.has_value());
        if (c.addRtc) tarn::test::appendRtc(*stream, c.coding == CcittCoding::G3_2D);
        const std::size_t whole = stream->size();
        stream->insert(stream->end(), JUNK.begin(), JUNK.end());
        const DecodeResult result = decodeAll(c.coding, *stream, image);
        ASSERT_EQ(result.status, DecodeStatus::Ok);
        EXPECT_TRUE(result.endMarker);
        EXPECT_EQ(result.bytesUsed, whole);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, DecoderExtent, testing::ValuesIn(EXTENT_CASES),
                         [](const testing::TestParamInfo<ExtentCase>& param) { return std::string(param.param.name); });

// Without the marker: the bytes that hold the last row's bits, no more.
TEST(DecoderExtent, EndsWithTheLastRowWithoutAMarker) {
    const Bitmap image = tarn::test::randomBitmap(97, 21, 11, 20);
    auto g4 = tarn::test::libtiffEncode(image, {4, 0, -1});
    ASSERT_TRUE(g4.has_value());
    const std::vector<std::uint8_t> cut = tarn::test::withoutEofb(*g4);
    const std::vector<std::uint8_t> withJunk = [&] {
        std::vector<std::uint8_t> bytes = cut;
        bytes.insert(bytes.end(), JUNK.begin(), JUNK.end());
        return bytes;
    }();
    for (const auto* stream : {&cut, &withJunk}) {
        const DecodeResult result = decodeAll(CcittCoding::G4, *stream, image);
        ASSERT_EQ(result.status, DecodeStatus::Ok);
        EXPECT_FALSE(result.endMarker);
        EXPECT_EQ(result.bytesUsed, cut.size());
    }
    // A G3 stream without RTC (as libtiff writes it) ends with its last row.
    auto g3 = tarn::test::libtiffEncode(image, {3, 0, -1});
    ASSERT_TRUE(g3.has_value());
    const DecodeResult result = decodeAll(CcittCoding::G3_1D, *g3, image);
    ASSERT_EQ(result.status, DecodeStatus::Ok);
    EXPECT_FALSE(result.endMarker);
    EXPECT_EQ(result.bytesUsed, g3->size());
}

// Damage leaves nothing to copy: the extent stays 0.
TEST(DecoderExtent, IsZeroWhenDecodingFails) {
    const Bitmap image = tarn::test::randomBitmap(64, 10, 2, 30);
    auto stream = tarn::test::libtiffEncode(image, {4, 0, -1});
    ASSERT_TRUE(stream.has_value());
    stream->resize(stream->size() / 2);
    const DecodeResult result = decodeAll(CcittCoding::G4, *stream, image);
    EXPECT_NE(result.status, DecodeStatus::Ok);
    EXPECT_EQ(result.bytesUsed, 0u);
    EXPECT_FALSE(result.endMarker);
}

}  // namespace
