// SPDX-License-Identifier: MIT
// Every coding over every test image, against libtiff: libtiff decodes our
// stream to the image, and our stream is libtiff's own coding bit for bit
// (in G3, where libtiff writes no RTC, up to our RTC).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/codec/tiff_reader_oracle.h"
#include "tests/codec/tiff_reader_oracle_bits.h"
#include "toolkit/codec/ccitt.h"

namespace tarn::test::encoder {

void PrintTo(const NamedImage& image, std::ostream* os) { *os << image.name; }

namespace {

using tarn::codec::CcittCoding;

struct CodingCase {
    const char* name;
    CcittCoding coding;
    std::int32_t k;
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class EncoderOracle : public ::testing::TestWithParam<std::tuple<CodingCase, NamedImage>> {};

TEST_P(EncoderOracle, LibtiffDecodesItAndCodesItAlike) {
    const auto& [c, named] = GetParam();
    const Image& image = named.image;
    std::vector<std::uint8_t> ours;
    ASSERT_EQ(
        tarn::codec::encodeCcitt(c.coding, image.bits.data(), image.stride(), image.width, image.height, c.k, ours),
        tarn::codec::EncodeStatus::Ok);
    const std::string& trailer = c.coding == CcittCoding::G4 ? EOFB : c.coding == CcittCoding::G3_2D ? RTC_2D : RTC_1D;
    const auto body = withoutTrailer(ours, trailer);
    ASSERT_TRUE(body.has_value()) << "the stream does not end with its end marker";
    if (image.height == 0) {
        // libtiff makes no image without rows: the stream is the marker alone.
        EXPECT_TRUE(body->empty());
        return;
    }
    const Image expected = image.masked();

    std::string error;
    const auto theirs = libtiffEncode(c.coding, expected, c.k, &error);
    ASSERT_TRUE(theirs.has_value()) << error;
    if (c.coding == CcittCoding::G4) {
        EXPECT_EQ(ours, *theirs);
    } else {
        EXPECT_EQ(*body, *theirs);
    }

    const auto decoded = libtiffDecode(c.coding, ours, image.width, image.height, &error);
    if (!decoded.has_value() && c.coding == CcittCoding::G3_1D &&
        !libtiffDecode(c.coding, *theirs, image.width, image.height).has_value()) {
        // libtiff refuses its own coding of this image too (a known defect of
        // its G3 1D decoder): our stream is checked by the byte comparison.
        GTEST_SKIP() << "libtiff cannot decode its own coding: " << error;
    }
    ASSERT_TRUE(decoded.has_value()) << error;
    EXPECT_TRUE(decoded->bits == expected.bits) << "libtiff decodes the stream to another image";
}

const CodingCase CODINGS[] = {
    {"G3_1D", CcittCoding::G3_1D, 1},
    {"G3_2D_K2", CcittCoding::G3_2D, 2},
    {"G3_2D_K4", CcittCoding::G3_2D, 4},
    {"G4", CcittCoding::G4, 1},
};

INSTANTIATE_TEST_SUITE_P(AllImages, EncoderOracle,
                         ::testing::Combine(::testing::ValuesIn(CODINGS), ::testing::ValuesIn(oracleImages())),
                         [](const ::testing::TestParamInfo<EncoderOracle::ParamType>& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace tarn::test::encoder
