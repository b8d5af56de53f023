// SPDX-License-Identifier: MIT
// Every test image coded by libtiff in every coding and option decodes back to
// itself. The expected pixels are the image's own: libtiff writes streams it
// cannot read back (rows alternating from black at widths that are multiples
// of 32 in G3 1D, and G3 without EOLs).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::decodeCcitt;
using tarn::codec::DecodeStatus;
using tarn::test::Bitmap;
using tarn::test::TiffCoding;

// What follows the rows: as libtiff wrote it, RTC added, junk added, EOFB
// taken off, or EOFB replaced with junk.
enum class Tail { None, Rtc1D, Rtc2D, Junk, NoEofb, JunkForEofb };

struct RoundTrip {
    const char* name;
    CcittCoding coding;
    TiffCoding tiff;
    Tail tail;
};

const RoundTrip ROUND_TRIPS[] = {
    {"G3_1D", CcittCoding::G3_1D, {3, 0, -1}, Tail::None},
    {"G3_1D_FillBits", CcittCoding::G3_1D, {3, GROUP3OPT_FILLBITS, -1}, Tail::None},
    {"G3_1D_Rtc", CcittCoding::G3_1D, {3, 0, -1}, Tail::Rtc1D},
    {"G3_1D_FillBits_Rtc", CcittCoding::G3_1D, {3, GROUP3OPT_FILLBITS, -1}, Tail::Rtc1D},
    {"G3_1D_NoEol", CcittCoding::G3_1D, {3, 0, FAXMODE_NOEOL}, Tail::None},
    {"G3_1D_NoEol_NoRtc", CcittCoding::G3_1D, {3, 0, FAXMODE_NOEOL | FAXMODE_NORTC}, Tail::None},
    {"G3_1D_Junk", CcittCoding::G3_1D, {3, 0, -1}, Tail::Junk},
    {"G3_2D", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}, Tail::None},
    {"G3_2D_Junk", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}, Tail::Junk},
    {"G3_2D_FillBits", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, -1}, Tail::None},
    {"G3_2D_Rtc", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}, Tail::Rtc2D},
    {"G3_2D_FillBits_Rtc", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, -1}, Tail::Rtc2D},
    {"G4", CcittCoding::G4, {4, 0, -1}, Tail::None},
    {"G4_NoEofb", CcittCoding::G4, {4, 0, -1}, Tail::NoEofb},
    {"G4_JunkForEofb", CcittCoding::G4, {4, 0, -1}, Tail::JunkForEofb},
};

class DecoderRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(DecoderRoundTrip, DecodesEveryImage) {
    const RoundTrip& trip = GetParam();
    for (const auto& [name, image] : tarn::test::oracleImages()) {
        SCOPED_TRACE(name);
        std::string error;
        auto stream = tarn::test::libtiffEncode(image, trip.tiff, &error);
        ASSERT_TRUE(stream.has_value()) << error;
        if (trip.tail == Tail::Rtc1D || trip.tail == Tail::Rtc2D)
            tarn::test::appendRtc(*stream, trip.tail == Tail::Rtc2D);
        if (trip.tail == Tail::NoEofb || trip.tail == Tail::JunkForEofb) {
            *stream = tarn::test::withoutEofb(*stream);
            ASSERT_TRUE(tarn::test::eolBitEnds(*stream).empty());
        }
        if (trip.tail == Tail::Junk || trip.tail == Tail::JunkForEofb)
            stream->insert(stream->end(), {0x00, 0x00, 0x1F, 0x13, 0x00});

        Bitmap decoded(image.width, image.height);
        decoded.bits.assign(decoded.bits.size(), 0xA5);  // every byte must be written
        const auto result = decodeCcitt(trip.coding, stream->data(), stream->size(), image.width, image.height,
                                        decoded.bits.data(), decoded.stride());
        EXPECT_EQ(result.status, DecodeStatus::Ok);
        EXPECT_EQ(result.rowsDecoded, image.height);
        EXPECT_FALSE(result.damaged);
        EXPECT_EQ(decoded.bits, image.bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, DecoderRoundTrip, testing::ValuesIn(ROUND_TRIPS),
                         [](const testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

// Rows wider than their bytes: the decoder writes each row's bytes and no
// byte between the rows.
TEST(DecoderRoundTrip, KeepsToTheRowsInAWiderStride) {
    const Bitmap image = tarn::test::randomBitmap(37, 9, 5, 30);
    const auto stream = tarn::test::libtiffEncode(image, {4, 0, -1});
    ASSERT_TRUE(stream.has_value());
    const std::size_t stride = image.stride() + 3;
    std::vector<std::uint8_t> rows(stride * 9, 0x5A);
    const auto result =
        decodeCcitt(CcittCoding::G4, stream->data(), stream->size(), image.width, image.height, rows.data(), stride);
    ASSERT_EQ(result.status, DecodeStatus::Ok);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * stride;
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + image.stride()),
                  std::vector<std::uint8_t>(image.row(y), image.row(y) + image.stride()));
        EXPECT_EQ(std::vector<std::uint8_t>(row + image.stride(), row + stride), std::vector<std::uint8_t>(3, 0x5A));
    }
}

}  // namespace
