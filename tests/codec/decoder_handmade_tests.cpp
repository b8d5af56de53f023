// SPDX-License-Identifier: MIT
// Streams written code by code: the 2D rules at their edges, runs at and past
// the row end, and the framing of G3 rows. Where libtiff takes a stream, it
// has to agree with the decoder.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <utility>
#include <vector>

#include "codec/coded_stream_builder.h"
#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_codes.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::CodeWord;
using tarn::codec::DecodeOptions;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::test::Bitmap;

using Stream = tarn::test::CodedStream;

// Rows drawn as text: 'X' black, anything else white.
Bitmap drawn(const std::vector<std::string>& rows) {
    Bitmap image(static_cast<std::int32_t>(rows.front().size()), static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            image.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rows[y][x] == 'X');
    return image;
}

struct Decoded {
    DecodeResult result;
    Bitmap image;
};

Decoded decode(CcittCoding coding, const std::vector<std::uint8_t>& stream, std::int32_t width, std::int32_t height,
               DecodeOptions options = {}) {
    Decoded out{{}, Bitmap(width, height)};
    out.image.bits.assign(out.image.bits.size(), 0xA5);
    // An exact copy, so that a read past the end is a read past the block.
    const std::vector<std::uint8_t> data(stream);
    out.result = decodeCcitt(coding, data.data(), data.size(), width, height, out.image.bits.data(), out.image.stride(),
                             options);
    return out;
}

// ---- 2D rules -----------------------------------------------------------------

struct TwoDimensionalCase {
    const char* name;
    std::string reference;  // row 0, coded with horizontal modes
    Stream codes;           // row 1
    std::string expected;
};

Stream codesOf(std::initializer_list<int> verticalOffsets) {
    Stream stream;
    for (const int offset : verticalOffsets) stream.vertical(offset);
    return stream;
}

const std::vector<TwoDimensionalCase>& twoDimensionalCases() {
    static const std::vector<TwoDimensionalCase> cases = {
        // After the pass, b1 is the reference change at 8, not the one at 0.
        {"B1RightOfA0NotFromRowStart", "XX......XX......", Stream().pass().horizontal(false, 2, 2).pass().vertical(0),
         "....XX.........."},
        // After VR2 a0 sits on the reference change at 6, which is not b1.
        {"B1StrictlyRightOfA0", "..XX..XX........", codesOf({0, 2, 0}), "..XXXX.........."},
        {"RowStartsBlackByVertical", "XXXX............", codesOf({0, 0, 0}), "XXXX............"},
        {"RowStartsBlackByLeftVertical", "...X............", codesOf({-3, 0, 0}), "XXXX............"},
        {"RowStartsBlackByHorizontal", "................", Stream().horizontal(false, 0, 5).vertical(0),
         "XXXXX..........."},
        {"HorizontalWithZeroRun", "................",
         Stream().horizontal(false, 3, 0).horizontal(false, 2, 4).vertical(0), ".....XXXX......."},
        {"PassAtRowStart", "..XX............", Stream().pass().horizontal(false, 2, 2).vertical(0), "......XX........"},
        // b1 at the reference row's last change, a1 on the row end.
        {"VerticalOntoRowEnd", "..............XX", codesOf({2}), "................"},
        {"VerticalFromPastTheReferenceEnd", "XXXXXXXXXXXXXXXX", codesOf({0, 0}), "XXXXXXXXXXXXXXXX"},
        {"BlackToTheEnd", "........XXXXXXXX", codesOf({-1, 0}), ".......XXXXXXXXX"},
    };
    return cases;
}

class TwoDimensionalRules : public testing::TestWithParam<TwoDimensionalCase> {};

// As G4 (row 0 against white) and as G3 2D (EOL and tag 0 before each row).
TEST_P(TwoDimensionalRules, DecodeLikeLibtiff) {
    const TwoDimensionalCase& c = GetParam();
    const Bitmap expected = drawn({c.reference, c.expected});
    const auto width = expected.width;

    Stream g4;
    g4.horizontalRow(c.reference).append(c.codes);
    const Decoded fromG4 = decode(CcittCoding::G4, g4.bytes(), width, 2);
    EXPECT_EQ(fromG4.result.status, DecodeStatus::Ok);
    EXPECT_EQ(fromG4.result.rowsDecoded, 2);
    EXPECT_EQ(fromG4.image.bits, expected.bits);

    Stream g3;
    g3.eol().bits(0, 1).horizontalRow(c.reference).eol().bits(0, 1).append(c.codes);
    const Decoded fromG3 = decode(CcittCoding::G3_2D, g3.bytes(), width, 2);
    EXPECT_EQ(fromG3.result.status, DecodeStatus::Ok);
    EXPECT_EQ(fromG3.image.bits, expected.bits);

    std::string error;
    const auto oracle = tarn::test::libtiffDecode(g4.bytes(), width, 2, {4, 0, FAXMODE_NORTC}, &error);
    ASSERT_TRUE(oracle.has_value()) << error;
    EXPECT_EQ(oracle->bits, expected.bits);
}

INSTANTIATE_TEST_SUITE_P(Traps, TwoDimensionalRules, testing::ValuesIn(twoDimensionalCases()),
                         [](const testing::TestParamInfo<TwoDimensionalCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- Damage that strict decoding reports ---------------------------------------

struct DamageCase {
    const char* name;
    CcittCoding coding;
    std::int32_t width;
    std::string reference;  // 2D: row 0, coded with horizontal modes; 1D: empty
    Stream codes;           // the damaged row
    DecodeStatus status;
    std::int32_t column;  // where the failing code is met
    std::size_t failBit;  // the failing code's first bit in `codes`
};

const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        // Vertical codes that would put a1 onto a0 or left of it.
        {"VerticalOntoA0", CcittCoding::G4, 16, "....XX..........", codesOf({0, -2}), DecodeStatus::BadCode, 4, 1},
        {"VerticalLeftOfA0", CcittCoding::G4, 16, "....XX..........", codesOf({0, -3}), DecodeStatus::BadCode, 4, 1},
        {"VerticalLeftOfRowStart", CcittCoding::G4, 16, "X...............", codesOf({-1}), DecodeStatus::BadCode, 0, 0},
        // Changing elements past the row end.
        {"VerticalPastRowEnd", CcittCoding::G4, 16, "..............XX", codesOf({3}), DecodeStatus::RunTooLong, 0, 0},
        {"VerticalPastEmptyReference", CcittCoding::G4, 16, "................", codesOf({1}), DecodeStatus::RunTooLong,
         0, 0},
        // H (3 bits), white 10 (5 bits), then black 7 from 10.
        {"HorizontalPastRowEnd", CcittCoding::G4, 16, "................", Stream().horizontal(false, 10, 7),
         DecodeStatus::RunTooLong, 10, 8},
        {"HorizontalMakeUpPastRowEnd", CcittCoding::G4, 16, "................", Stream().horizontal(false, 64, 0),
         DecodeStatus::RunTooLong, 0, 3},
        {"Extension", CcittCoding::G4, 16, "................", Stream().literal("0000001 111"), DecodeStatus::BadCode,
         0, 0},
        // H, white 2 (4 bits), black 3 (2 bits), then the EOL at 5.
        {"EolInsideA2DRow", CcittCoding::G4, 16, "................", Stream().horizontal(false, 2, 3).eol(),
         DecodeStatus::BadCode, 5, 9},
        // Runs past the row end, after the row's EOL (12 bits).
        {"MakeUpPastWidth", CcittCoding::G3_1D, 100, "", Stream().eol().literal("10010"), DecodeStatus::RunTooLong, 0,
         12},
        {"MakeUpsSummingPastWidth", CcittCoding::G3_1D, 100, "", Stream().eol().literal("11011 11011"),
         DecodeStatus::RunTooLong, 0, 17},
        {"MakeUpAndTerminatingPastWidth", CcittCoding::G3_1D, 64, "", Stream().eol().runs({65}),
         DecodeStatus::RunTooLong, 0, 17},
        {"RunsSummingPastWidth", CcittCoding::G3_1D, 100, "", Stream().eol().runs({60, 41}), DecodeStatus::RunTooLong,
         60, 20},
        {"ExtendedMakeUpPastWidth", CcittCoding::G3_1D, 1728, "", Stream().eol().runs({1792}), DecodeStatus::RunTooLong,
         0, 12},
        // Codes that are none.
        {"NoWhiteCode", CcittCoding::G3_1D, 100, "", Stream().eol().literal("00000000 1 0101"), DecodeStatus::BadCode,
         0, 12},
        {"NoBlackCode", CcittCoding::G3_1D, 100, "", Stream().eol().runs({10}).literal("00000000 1 0101"),
         DecodeStatus::BadCode, 10, 17},
        // White 10 (5 bits) and black 20 (11 bits), then the EOL.
        {"EolInsideA1DRow", CcittCoding::G3_1D, 100, "", Stream().eol().runs({10, 20}).eol().runs({100}),
         DecodeStatus::BadCode, 30, 28},
        // A G3 2D row other than the first without its EOL: damage where the
        // EOL belongs.
        {"MissingEol", CcittCoding::G3_2D, 16, "", Stream().runs({16}), DecodeStatus::BadCode, 0, 0},
    };
    return cases;
}

class StrictDamage : public testing::TestWithParam<DamageCase> {};

// The damaged row starts at each of the eight bit positions in a byte, so
// that the byte offset reported pins down the failing code's bit.
TEST_P(StrictDamage, EndsDecodingWithItsStatusAndPlace) {
    const DamageCase& c = GetParam();
    for (int shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        // A good row 0 (the reference, or white), the damaged row 1, a good
        // row 2. Row 0 is moved by `shift` times 21 bits of H with two empty
        // runs (G4), or by `shift` fill bits before its EOL (G3).
        Stream stream;
        if (c.coding == CcittCoding::G4) {
            for (int i = 0; i < shift; ++i) stream.horizontal(false, 0, 0);
            stream.horizontalRow(c.reference);
        }
        if (c.coding == CcittCoding::G3_1D) stream.fill(shift).eol().runs({c.width});
        if (c.coding == CcittCoding::G3_2D) stream.fill(shift).eol().literal("1").runs({c.width});
        const std::size_t damagedRowStart = stream.size();
        // After the damage, codes that would finish the rows if the damage were
        // taken for a coding: V0s in G4, an EOL and a row in G3.
        stream.append(c.codes);
        if (c.coding == CcittCoding::G4) stream.literal(std::string(32, '1'));
        if (c.coding != CcittCoding::G4) stream.eol().literal("1").runs({c.width});
        const Decoded decoded = decode(c.coding, stream.bytes(), c.width, 3);
        EXPECT_EQ(decoded.result.status, c.status);
        EXPECT_FALSE(decoded.result.damaged);
        EXPECT_EQ(decoded.result.rowsDecoded, 1);
        EXPECT_EQ(decoded.result.row, 1);
        EXPECT_EQ(decoded.result.column, c.column);
        EXPECT_EQ(decoded.result.byteOffset, (damagedRowStart + c.failBit) / 8);
        // Row 0 as coded, the others white.
        Bitmap expected(c.width, 3);
        if (!c.reference.empty()) expected = drawn({c.reference, std::string(16, '.'), std::string(16, '.')});
        EXPECT_EQ(decoded.image.bits, expected.bits);

        // Lenient decoding meets the same damage first.
        const Decoded lenient = decode(c.coding, stream.bytes(), c.width, 3, DecodeOptions{true});
        EXPECT_TRUE(lenient.result.damaged);
        EXPECT_EQ(lenient.result.row, 1);
        EXPECT_EQ(lenient.result.column, c.column);
        EXPECT_EQ(lenient.result.byteOffset, decoded.result.byteOffset);
    }
}

INSTANTIATE_TEST_SUITE_P(Traps, StrictDamage, testing::ValuesIn(damageCases()),
                         [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

// ---- 1D runs ----------------------------------------------------------------------

TEST(OneDimensionalRuns, TakeMakeUpCodesOfEveryKind) {
    // 6000 = 2560 + 2560 + 832 + 48: two extended make-up codes, one of each colour's own.
    const std::int32_t width = 6000;
    Stream stream;
    stream.eol().runs({width});
    stream.eol().runs({0, width});
    stream.eol().runs({1792, 2560 + 64 + 1, width - 1792 - 2625});
    stream.eol().runs({0, 64, 1728, 1, 1856, width - 64 - 1728 - 1 - 1856});
    Bitmap expected(width, 4);
    for (std::int32_t x = 0; x < width; ++x) {
        expected.set(x, 1, true);
        expected.set(x, 2, x >= 1792 && x < 1792 + 2625);
        expected.set(x, 3, x < 64 || (x >= 64 + 1728 && x < 64 + 1728 + 1));
        if (x >= 64 + 1728 + 1 + 1856) expected.set(x, 3, true);
    }
    const Decoded decoded = decode(CcittCoding::G3_1D, stream.bytes(), width, 4);
    EXPECT_EQ(decoded.result.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.image.bits, expected.bits);

    const auto oracle = tarn::test::libtiffDecode(stream.bytes(), width, 4, {3, 0, -1});
    ASSERT_TRUE(oracle.has_value());
    EXPECT_EQ(oracle->bits, expected.bits);
}

TEST(OneDimensionalRuns, TakeZeroRunsAnywhere) {
    Stream stream;
    stream.eol().runs({0, 3, 0, 2, 5, 0, 0, 6});  // a row of 16 from black, with black and white runs of 0
    const Decoded decoded = decode(CcittCoding::G3_1D, stream.bytes(), 16, 1);
    EXPECT_EQ(decoded.result.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.image.bits, drawn({"XXXXX.....XXXXXX"}).bits);
}

// The codes themselves, bit by bit, for a check independent of the tables.
TEST(OneDimensionalRuns, KnowTheCodeWords) {
    // EOL; white 0 (00110101), black 8 (000101); white 64 (11011) + 1 (000111);
    // black 64 (0000001111) + 0 (0000110111); white 1792 (00000001000) + 0;
    // black 2560 (000000011111) + 1 (010).
    Stream stream;
    stream.literal(
        "000000000001 00110101 000101 11011 000111 0000001111 0000110111 00000001000 00110101"
        "000000011111 010");
    const std::int32_t width = 8 + 65 + 64 + 1792 + 2561;
    const Decoded decoded = decode(CcittCoding::G3_1D, stream.bytes(), width, 1);
    ASSERT_EQ(decoded.result.status, DecodeStatus::Ok);
    Bitmap expected(width, 1);
    for (std::int32_t x = 0; x < 8; ++x) expected.set(x, 0, true);
    for (std::int32_t x = 8 + 65; x < 8 + 65 + 64; ++x) expected.set(x, 0, true);
    for (std::int32_t x = 8 + 65 + 64 + 1792; x < width; ++x) expected.set(x, 0, true);
    EXPECT_EQ(decoded.image.bits, expected.bits);
}

// ---- G3 framing --------------------------------------------------------------------

struct FramingCase {
    const char* name;
    CcittCoding coding;
    Stream stream;  // three rows of 16: white, "XXXX............", black
};

const std::vector<FramingCase>& framingCases() {
    static const std::vector<FramingCase> cases = {
        {"EolBeforeEveryRow", CcittCoding::G3_1D, Stream().eol().runs({16}).eol().runs({0, 4, 12}).eol().runs({0, 16})},
        {"NoEols", CcittCoding::G3_1D, Stream().runs({16}).runs({0, 4, 12}).runs({0, 16})},
        {"SomeEols", CcittCoding::G3_1D, Stream().runs({16}).eol().runs({0, 4, 12}).runs({0, 16})},
        {"EolsAfterRows", CcittCoding::G3_1D,
         Stream().runs({16}).eol().runs({0, 4, 12}).eol().runs({0, 16}).eol().eol().eol()},
        {"FillBits", CcittCoding::G3_1D,
         Stream().fill(4).eol().runs({16}).fill(29).eol().runs({0, 4, 12}).fill(200).eol().runs({0, 16})},
        {"RtcThenJunk", CcittCoding::G3_1D,
         Stream()
             .eol()
             .runs({16})
             .eol()
             .runs({0, 4, 12})
             .eol()
             .runs({0, 16})
             .eol()
             .eol()
             .eol()
             .eol()
             .eol()
             .eol()
             .literal("0000000 1111 0000")},
        {"TwoDimensionalTagged", CcittCoding::G3_2D,
         Stream()
             .eol()
             .literal("1")
             .runs({16})
             .eol()
             .literal("0")
             .horizontal(false, 0, 4)
             .vertical(0)
             .eol()
             .literal("1")
             .runs({0, 16})},
        {"TwoDimensionalFillBits", CcittCoding::G3_2D,
         Stream()
             .fill(3)
             .eol()
             .literal("1")
             .runs({16})
             .fill(17)
             .eol()
             .literal("0")
             .horizontal(false, 0, 4)
             .vertical(0)
             .fill(9)
             .eol()
             .literal("0")
             .vertical(0)
             .horizontal(true, 16, 0)},
        {"TwoDimensionalFirstRowWithoutEol", CcittCoding::G3_2D,
         Stream().runs({16}).eol().literal("0").horizontal(false, 0, 4).vertical(0).eol().literal("1").runs({0, 16})},
        {"TwoDimensionalRtc", CcittCoding::G3_2D,
         Stream()
             .eol()
             .literal("1")
             .runs({16})
             .eol()
             .literal("0")
             .horizontal(false, 0, 4)
             .vertical(0)
             .eol()
             .literal("1")
             .runs({0, 16})
             .eol()
             .literal("1")
             .eol()
             .literal("1")
             .eol()
             .literal("1")},
    };
    return cases;
}

class G3Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(G3Framing, DecodesTheRows) {
    const FramingCase& c = GetParam();
    const Decoded decoded = decode(c.coding, c.stream.bytes(), 16, 3);
    EXPECT_EQ(decoded.result.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.result.rowsDecoded, 3);
    EXPECT_EQ(decoded.image.bits, drawn({"................", "XXXX............", "XXXXXXXXXXXXXXXX"}).bits);
}

INSTANTIATE_TEST_SUITE_P(Streams, G3Framing, testing::ValuesIn(framingCases()),
                         [](const testing::TestParamInfo<FramingCase>& param) {
                             return std::string(param.param.name);
                         });

// Zero runs in a 1D row make changes that cancel: the row below sees only
// the pixels' real changing elements (b1 after a0 = 2 is 8, not 5), as an
// encoder working from the pixels assumes. (libtiff 4.5 keeps the empty run's
// changes here and decodes row 1 as "..XXX...........", so it is no oracle
// for this case.)
TEST(ReferenceRow, HasNoChangesOfZeroRuns) {
    Stream stream;
    stream.eol().literal("1").runs({2, 3, 0, 3, 8}).eol().literal("0").vertical(0).vertical(0).vertical(0);
    const Decoded decoded = decode(CcittCoding::G3_2D, stream.bytes(), 16, 2);
    EXPECT_EQ(decoded.result.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.image.bits, drawn({"..XXXXXX........", "..XXXXXX........"}).bits);
}

// Lenient G3 looks for the next EOL from where the damaged row began: here
// the damaged row's last code (black 10, 0000100) takes two bits of the EOL
// after it, yet the row after that is found.
TEST(LenientG3, ResumesAtTheEolTheDamagedRowRanInto) {
    Stream stream;
    stream.eol().runs({16}).eol().literal("10011 00001").eol().runs({0, 16});
    const Decoded strict = decode(CcittCoding::G3_1D, stream.bytes(), 16, 3);
    EXPECT_EQ(strict.result.status, DecodeStatus::RunTooLong);
    const Decoded lenient = decode(CcittCoding::G3_1D, stream.bytes(), 16, 3, DecodeOptions{true});
    EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
    EXPECT_TRUE(lenient.result.damaged);
    EXPECT_EQ(lenient.result.rowsDecoded, 2);
    EXPECT_EQ(lenient.image.bits, drawn({"................", "................", "XXXXXXXXXXXXXXXX"}).bits);
}

// RTC or EOFB before the last row: the data ends early, where the end
// marker's code is met (for G3 after the EOL that begins it, which is taken
// for the row's own).
TEST(EndOfData, BeforeTheLastRowIsPrematureEnd) {
    const Stream g31d = Stream().eol().runs({16}).eol().eol().eol().eol().eol().eol();
    const Stream g32d = Stream().eol().literal("1").runs({16}).eol().literal("1").eol().literal("1");
    const Stream g4 = Stream().horizontal(false, 16, 0).eol().eol();
    struct Case {
        CcittCoding coding;
        const Stream& stream;
        std::size_t markerBit;
    };
    for (const Case& c : {Case{CcittCoding::G3_1D, g31d, 12 + 6 + 12}, Case{CcittCoding::G3_2D, g32d, 13 + 6 + 13},
                          Case{CcittCoding::G4, g4, 3 + 6 + 10}}) {
        const CcittCoding coding = c.coding;
        const Stream& stream = c.stream;
        const Decoded decoded = decode(coding, stream.bytes(), 16, 2);
        EXPECT_EQ(decoded.result.status, DecodeStatus::PrematureEnd);
        EXPECT_EQ(decoded.result.rowsDecoded, 1);
        EXPECT_EQ(decoded.result.row, 1);
        EXPECT_EQ(decoded.result.column, 0);
        EXPECT_EQ(decoded.result.byteOffset, c.markerBit / 8);
        EXPECT_EQ(decoded.image.bits, Bitmap(16, 2).bits);

        const Decoded lenient = decode(coding, stream.bytes(), 16, 2, DecodeOptions{true});
        EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
        EXPECT_TRUE(lenient.result.damaged);
        EXPECT_EQ(lenient.result.rowsDecoded, 1);
        EXPECT_EQ(lenient.image.bits, Bitmap(16, 2).bits);
    }
}

// G4 white rows of one bit each (V0 onto b1 at the row end); the bits after
// the last row are not looked at.
TEST(EndOfData, BitsAfterTheLastRowAreIgnored) {
    const std::vector<std::uint8_t> ones(3, 0xFF);
    const Decoded decoded = decode(CcittCoding::G4, ones, 100, 20);
    EXPECT_EQ(decoded.result.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.result.rowsDecoded, 20);
    EXPECT_EQ(decoded.image.bits, Bitmap(100, 20).bits);
}

}  // namespace
