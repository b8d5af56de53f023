// SPDX-License-Identifier: MIT
// Exact streams of tiny images, written by hand from the code tables; the tag
// bits of G3 2D for several k; end markers of images without rows; bad
// arguments; appending; bits outside the row ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/codec/tiff_reader_oracle.h"
#include "tests/codec/tiff_reader_oracle_bits.h"
#include "toolkit/codec/ccitt.h"

namespace tarn::test::encoder {
namespace {

using tarn::codec::CcittCoding;
using tarn::codec::encodeCcitt;
using tarn::codec::EncodeStatus;

// Rows given as strings of '0' (white) and '1' (black).
Image imageOf(const std::vector<std::string>& rows) {
    Image image(static_cast<std::int32_t>(rows.at(0).size()), static_cast<std::int32_t>(rows.size()));
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            image.set(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '1');
        }
    }
    return image;
}

std::vector<std::uint8_t> encode(CcittCoding coding, const Image& image, std::int32_t k = 2) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(encodeCcitt(coding, image.bits.data(), image.stride(), image.width, image.height, k, out),
              EncodeStatus::Ok);
    return out;
}

struct HandCase {
    const char* name;
    CcittCoding coding;
    std::vector<std::string> rows;
    std::string bits;  // without the end marker
};

const std::string EOL = "000000000001";

const HandCase HAND_CASES[] = {
    // EOL, white 8.
    {"G3_1D_white8", CcittCoding::G3_1D, {"00000000"}, EOL + "10011"},
    // EOL, white 1, black 1, white 6.
    {"G3_1D_oneBlack", CcittCoding::G3_1D, {"01000000"}, EOL + "000111" + "010" + "1110"},
    // EOL, white 0, black 1.
    {"G3_1D_startsBlack", CcittCoding::G3_1D, {"1"}, EOL + "00110101" + "010"},
    // EOL, white 0, black make-up 64, black 6.
    {"G3_1D_black70", CcittCoding::G3_1D, {std::string(70, '1')}, EOL + "00110101" + "0000001111" + "0010"},
    // EOL, white make-up 1792 (extended), white 8.
    {"G3_1D_white1800", CcittCoding::G3_1D, {std::string(1800, '0')}, EOL + "00000001000" + "10011"},
    // EOL, white make-up 2560, white 40.
    {"G3_1D_white2600", CcittCoding::G3_1D, {std::string(2600, '0')}, EOL + "000000011111" + "00101001"},
    // EOL, white 5199 as 2560 twice, make-up 64 and 15; then black 1.
    {"G3_1D_white5200",
     CcittCoding::G3_1D,
     {std::string(5199, '0') + "1"},
     EOL + "000000011111" + "000000011111" + "11011" + "110101" + "010"},
    // Row 0: EOL, tag 1, white 8. Row 1: EOL, tag 0, V0.
    {"G3_2D_white8x2", CcittCoding::G3_2D, {"00000000", "00000000"}, EOL + "1" + "10011" + EOL + "0" + "1"},
    // V0 against the white reference row.
    {"G4_white8", CcittCoding::G4, {"00000000"}, "1"},
    // Horizontal: white 3, black 2; then V0 to the end.
    {"G4_horizontal",
     CcittCoding::G4,
     {"00011000"},
     "001"
     "1000"
     "11"
     "1"},
    // Row 1 against row 0: VR1 (4 vs 3), V0 (5 vs 5), V0 (8 vs 8).
    {"G4_verticalRight",
     CcittCoding::G4,
     {"00011000", "00001000"},
     "001"
     "1000"
     "11"
     "1"
     "011"
     "1"
     "1"},
    // Row 0: horizontal white 1, black 1, V0. Row 1 (white): pass over the
    // black pixel above, then V0.
    {"G4_pass",
     CcittCoding::G4,
     {"01000000", "00000000"},
     "001"
     "000111"
     "010"
     "1"
     "0001"
     "1"},
    // Row 0: horizontal white 4, black 1, V0. Row 1: VL3 (1 vs 4), VL3 (2 vs
    // 5), pass (b2 = 5 before a1 = 8), V0.
    {"G4_verticalLeft",
     CcittCoding::G4,
     {"00001000", "01000000"},
     "001"
     "1011"
     "010"
     "1"
     "0000010"
     "0000010"
     "0001"
     "1"},
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class EncoderHandCases : public ::testing::TestWithParam<HandCase> {};

TEST_P(EncoderHandCases, GivesTheBitsWorkedOutByHand) {
    const HandCase& c = GetParam();
    const std::string marker = c.coding == CcittCoding::G4 ? EOFB : c.coding == CcittCoding::G3_2D ? RTC_2D : RTC_1D;
    EXPECT_EQ(bitsOf(encode(c.coding, imageOf(c.rows))), bitsOf(bytesFromBits(c.bits + marker)));
}

INSTANTIATE_TEST_SUITE_P(Tiny, EncoderHandCases, ::testing::ValuesIn(HAND_CASES),
                         [](const ::testing::TestParamInfo<HandCase>& param) { return std::string(param.param.name); });

TEST(EncoderK, TagsMarkEveryKthRowOneDimensional) {
    const Image image = randomImage(40, 10, 77, 30);
    for (const std::int32_t k : {1, 2, 3, 4, 7, 10, 11}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const std::vector<std::uint8_t> stream = encode(CcittCoding::G3_2D, image, k);
        std::vector<int> expected;
        for (std::int32_t y = 0; y < image.height; ++y) expected.push_back(y % k == 0 ? 1 : 0);
        expected.insert(expected.end(), 6, 1);  // the RTC
        EXPECT_EQ(bitsAfterEols(stream), expected);
        std::string error;
        const auto decoded = libtiffDecode(CcittCoding::G3_2D, stream, image.width, image.height, &error);
        ASSERT_TRUE(decoded.has_value()) << error;
        EXPECT_TRUE(decoded->bits == image.bits);
    }
}

TEST(EncoderK, ResolutionGivesKFourAboveOneHundredFiftyDpi) {
    EXPECT_EQ(tarn::codec::g3KForResolution(98), 2);
    EXPECT_EQ(tarn::codec::g3KForResolution(150), 2);
    EXPECT_EQ(tarn::codec::g3KForResolution(151), 4);
    EXPECT_EQ(tarn::codec::g3KForResolution(196), 4);
}

TEST(EncoderEnds, NoRowsGiveTheEndMarkerAlone) {
    const std::uint8_t none = 0;
    struct Case {
        CcittCoding coding;
        std::string bits;
    };
    for (const Case& c :
         {Case{CcittCoding::G3_1D, RTC_1D}, Case{CcittCoding::G3_2D, RTC_2D}, Case{CcittCoding::G4, EOFB}}) {
        std::vector<std::uint8_t> out;
        ASSERT_EQ(encodeCcitt(c.coding, &none, 1, 8, 0, 2, out), EncodeStatus::Ok);
        EXPECT_EQ(out, bytesFromBits(c.bits));
        std::vector<std::uint8_t> withoutRows;
        ASSERT_EQ(encodeCcitt(c.coding, nullptr, 0, 1, 0, 2, withoutRows), EncodeStatus::Ok);
        EXPECT_EQ(withoutRows, out);
    }
}

TEST(EncoderArguments, BadArgumentsFailAndLeaveTheOutputAlone) {
    const Image image = randomImage(16, 2, 5, 50);
    struct Case {
        const char* name;
        CcittCoding coding;
        const std::uint8_t* rows;
        std::size_t stride;
        std::int32_t width;
        std::int32_t height;
        std::int32_t k;
    };
    const Case cases[] = {
        {"width 0", CcittCoding::G4, image.bits.data(), 2, 0, 2, 2},
        {"width -5", CcittCoding::G3_1D, image.bits.data(), 2, -5, 2, 2},
        {"height -1", CcittCoding::G3_1D, image.bits.data(), 2, 16, -1, 2},
        {"k 0", CcittCoding::G3_2D, image.bits.data(), 2, 16, 2, 0},
        {"k -3", CcittCoding::G3_2D, image.bits.data(), 2, 16, 2, -3},
        {"stride short", CcittCoding::G4, image.bits.data(), 1, 16, 2, 2},
        {"no rows", CcittCoding::G3_1D, nullptr, 2, 16, 2, 2},
        {"no coding", static_cast<CcittCoding>(7), image.bits.data(), 2, 16, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out{1, 2, 3};
        EXPECT_EQ(encodeCcitt(c.coding, c.rows, c.stride, c.width, c.height, c.k, out), EncodeStatus::BadArgument)
            << c.name;
        EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << c.name;
    }
    // k matters to G3 2D only.
    std::vector<std::uint8_t> out;
    EXPECT_EQ(encodeCcitt(CcittCoding::G4, image.bits.data(), 2, 16, 2, 0, out), EncodeStatus::Ok);
    EXPECT_EQ(encodeCcitt(CcittCoding::G3_1D, image.bits.data(), 2, 16, 2, 0, out), EncodeStatus::Ok);
}

const CcittCoding ALL_CODINGS[] = {CcittCoding::G3_1D, CcittCoding::G3_2D, CcittCoding::G4};

TEST(EncoderOutput, AppendsAfterWhatTheVectorHolds) {
    const Image image = randomImage(100, 20, 9, 40);
    for (const CcittCoding coding : ALL_CODINGS) {
        const std::vector<std::uint8_t> alone = encode(coding, image);
        std::vector<std::uint8_t> out{0xAA, 0x55};
        ASSERT_EQ(encodeCcitt(coding, image.bits.data(), image.stride(), image.width, image.height, 2, out),
                  EncodeStatus::Ok);
        ASSERT_EQ(out.size(), alone.size() + 2);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[1], 0x55);
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), out.begin() + 2));
    }
}

TEST(EncoderOutput, BitsOutsideTheRowsAreIgnored) {
    // Rows 13 pixels wide, stored 5 bytes apart: garbage past the width and
    // in the gap between rows.
    const Image image = randomImage(13, 30, 21, 45);
    const std::size_t stride = 5;
    std::vector<std::uint8_t> spaced(stride * 30, 0);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::size_t i = 0; i < stride; ++i) {
            spaced[static_cast<std::size_t>(y) * stride + i] = static_cast<std::uint8_t>(0x9D + 37 * (y + 1) * (i + 3));
        }
        spaced[static_cast<std::size_t>(y) * stride] = image.row(y)[0];
        const auto keep = static_cast<std::uint8_t>(0xF8);
        std::uint8_t& second = spaced[static_cast<std::size_t>(y) * stride + 1];
        second = static_cast<std::uint8_t>((image.row(y)[1] & keep) | (second & ~keep & 0xFF));
    }
    for (const CcittCoding coding : ALL_CODINGS) {
        std::vector<std::uint8_t> out;
        ASSERT_EQ(encodeCcitt(coding, spaced.data(), stride, 13, 30, 3, out), EncodeStatus::Ok);
        EXPECT_EQ(out, encode(coding, image, 3));
    }
}

}  // namespace
}  // namespace tarn::test::encoder
