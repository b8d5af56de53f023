// SPDX-License-Identifier: MIT
// A run of 0 pixels after a whole G3 row, before the next EOL: mgetty's
// pbm2g3 writes a white one after every row that ends black. The decoder
// reads past it as libtiff, netpbm's g3topbm and mgetty's g32pbm do, the
// proof keeps such a stream from being carried, and bits that are no such
// run cost lenient decoding no row. Streams written code by code, so that
// every build runs them; the public coders' own streams are in smptool's
// tests, made when the coders are installed.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "codec/coded_stream_builder.h"
#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/codec/ccitt_prove.h"

namespace {

using tarn::codec::CarryTarget;
using tarn::codec::CcittCoding;
using tarn::codec::DecodeOptions;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::codec::ProfileBreach;
using tarn::test::Bitmap;
using Stream = tarn::test::CodedStream;
using Bytes = std::vector<std::uint8_t>;

// Rows drawn as text: 'X' black, anything else white.
Bitmap drawn(const std::vector<std::string>& rows) {
    Bitmap image(static_cast<std::int32_t>(rows.front().size()), static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            image.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rows[y][x] == 'X');
    return image;
}

// The page of every case: a row that ends black, a white one, a black one,
// one that ends white.
const std::vector<std::string> PAGE = {"XXXX........XXXX", "................", "XXXXXXXXXXXXXXXX", "..XX............"};

// Runs of the page's rows, from white.
Stream& row(Stream& s, int y) {
    switch (y) {
        case 0: return s.runs({0, 4, 8, 4});
        case 1: return s.runs({16});
        case 2: return s.runs({0, 16});
        default: return s.runs({2, 2, 12});
    }
}

Stream& rtc(Stream& s, bool twoDimensional) {
    for (int i = 0; i < 6; ++i) {
        s.eol();
        if (twoDimensional) s.bits(1, 1);
    }
    return s;
}

const Stream WHITE_ZERO = Stream().run(false, 0);
const Stream BLACK_ZERO = Stream().run(true, 0);

// G3 1D, an EOL before every row, and after each row `after(y)`.
template <typename After>
Stream g31d(After after) {
    Stream s;
    for (int y = 0; y < 4; ++y) {
        row(s.eol(), y);
        after(s, y);
    }
    return rtc(s, false);
}

// pbm2g3's form: a white run of 0 after every row that ends black.
Stream pbm2g3Form() {
    return g31d([](Stream& s, int y) {
        if (y == 0 || y == 2) s.append(WHITE_ZERO);
    });
}

struct RunCase {
    const char* name;
    CcittCoding coding;
    Stream stream;
    DecodeStatus strict;   // a strict decode's status
    std::int32_t badRow;   // where it fails, when it does
    ProfileBreach breach;  // the proof's, when the strict decode is Ok
    bool libtiffReads;     // libtiff reads the stream (with EOLs) to the page
};

std::vector<RunCase> runCases() {
    return {
        // Before the next row's EOL and before RTC.
        {"AfterRowsEndingBlack", CcittCoding::G3_1D, pbm2g3Form(), DecodeStatus::Ok, 0, ProfileBreach::RunAfterRow,
         true},
        // The colour that would come next is black after a row that ends
        // white.
        {"BlackAfterRowEndingWhite", CcittCoding::G3_1D, g31d([](Stream& s, int y) {
             if (y == 3) s.append(BLACK_ZERO);
         }),
         DecodeStatus::Ok, 0, ProfileBreach::RunAfterRow, true},
        {"FillBitsAfterTheRun", CcittCoding::G3_1D, g31d([](Stream& s, int y) {
             if (y == 0) s.append(WHITE_ZERO).fill(5);
         }),
         DecodeStatus::Ok, 0, ProfileBreach::RunAfterRow, true},
        // Rows coded 1D in G3 2D: row 1 is coded 2D against row 0.
        {"InG3_2DRowsCoded1D", CcittCoding::G3_2D,
         [] {
             Stream s;
             row(s.eol().bits(1, 1), 0).append(WHITE_ZERO);
             s.eol().bits(0, 1).horizontal(false, 16, 0);
             row(s.eol().bits(1, 1), 2).append(WHITE_ZERO);
             row(s.eol().bits(1, 1), 3);
             return rtc(s, true);
         }(),
         DecodeStatus::Ok, 0, ProfileBreach::RunAfterRow, true},
        // Without EOLs the same code begins the next row, which starts black.
        {"NoEolsNextRowStartsBlack", CcittCoding::G3_1D,
         [] {
             Stream s;
             for (int y = 0; y < 4; ++y) row(s, y);
             return s;
         }(),
         DecodeStatus::Ok, 0, ProfileBreach::MissingEol, false},
        // A run of 0 of the colour that ended the row is no coder's: the row
        // after it is damaged where it begins (strict), and it is found at
        // its EOL (lenient).
        {"WhiteAfterRowEndingWhite", CcittCoding::G3_1D, g31d([](Stream& s, int y) {
             if (y == 1) s.append(WHITE_ZERO);
         }),
         DecodeStatus::BadCode, 2, ProfileBreach::None, true},
        {"JunkBeforeAnEol", CcittCoding::G3_1D, g31d([](Stream& s, int y) {
             if (y == 2) s.literal("011");
         }),
         DecodeStatus::RunTooLong, 3, ProfileBreach::None, true},
        {"JunkBeforeAnEolIn2D", CcittCoding::G3_2D,
         [] {
             Stream s;
             row(s.eol().bits(1, 1), 0);
             s.eol().bits(0, 1).horizontal(false, 16, 0);
             row(s.eol().bits(1, 1), 2).literal("0001");
             s.eol().bits(0, 1).horizontal(false, 2, 2).horizontal(false, 12, 0);
             return rtc(s, true);
         }(),
         DecodeStatus::BadCode, 3, ProfileBreach::None, true},
    };
}

class RunAfterRow : public testing::TestWithParam<RunCase> {};

DecodeResult decode(const RunCase& c, Bitmap& image, bool lenient) {
    const Bytes data = c.stream.bytes();
    image.bits.assign(image.bits.size(), 0xA5);
    return tarn::codec::decodeCcitt(c.coding, data.data(), data.size(), image.width, image.height, image.bits.data(),
                                    image.stride(), DecodeOptions{lenient});
}

TEST_P(RunAfterRow, DecodesThePageAndLosesNoRowWhenLenient) {
    const RunCase& c = GetParam();
    const Bitmap page = drawn(PAGE);
    const Bytes data = c.stream.bytes();

    Bitmap strictRows(page.width, page.height);
    const DecodeResult strict = decode(c, strictRows, false);
    EXPECT_EQ(strict.status, c.strict);
    if (c.strict == DecodeStatus::Ok) {
        EXPECT_EQ(strict.rowsDecoded, page.height);
        EXPECT_EQ(strictRows.bits, page.bits);
    } else {
        EXPECT_EQ(strict.row, c.badRow);
        EXPECT_EQ(strict.column, 0);
        EXPECT_EQ(strict.rowsDecoded, c.badRow);
    }
    // With RTC after the rows (every case with EOLs), it is found whole, the
    // run before it read.
    if (c.strict == DecodeStatus::Ok && c.libtiffReads) {
        EXPECT_TRUE(strict.endMarker);
        EXPECT_EQ(strict.bytesUsed, data.size());
    }
    const DecodeResult measured =
        tarn::codec::measureCcitt(c.coding, data.data(), data.size(), page.width, page.height);
    EXPECT_EQ(measured.status, strict.status);
    EXPECT_EQ(measured.bytesUsed, strict.bytesUsed);
    EXPECT_EQ(measured.endMarker, strict.endMarker);

    // Lenient: every row where it belongs, damage or not.
    Bitmap lenientRows(page.width, page.height);
    const DecodeResult lenient = decode(c, lenientRows, true);
    EXPECT_EQ(lenient.status, DecodeStatus::Ok);
    EXPECT_EQ(lenient.damaged, c.strict != DecodeStatus::Ok);
    EXPECT_EQ(lenient.rowsDecoded, page.height);
    EXPECT_EQ(lenientRows.bits, page.bits);
    if (lenient.damaged) {
        EXPECT_EQ(lenient.row, strict.row);
        EXPECT_EQ(lenient.byteOffset, strict.byteOffset);
    }

    // Read, but not carried: the proof and the decode agree on the rows.
    if (c.strict == DecodeStatus::Ok) {
        const tarn::codec::ProofResult proof =
            tarn::codec::proveCcitt(c.coding, data.data(), data.size(), page.width, page.height, CarryTarget::Tiff);
        EXPECT_EQ(proof.decode.status, DecodeStatus::Ok);
        EXPECT_EQ(proof.breach, c.breach) << proof.reason;
        EXPECT_FALSE(proof.carriable);
    }

    if (c.libtiffReads) {
        const tarn::test::TiffCoding tiff{COMPRESSION_CCITTFAX3,
                                          c.coding == CcittCoding::G3_2D ? GROUP3OPT_2DENCODING : 0u, -1};
        std::string error;
        const std::optional<Bitmap> theirs = tarn::test::libtiffDecode(data, page.width, page.height, tiff, &error);
        // libtiff skips whatever precedes an EOL, as lenient decoding now
        // does; it reports nothing for it.
        ASSERT_TRUE(theirs.has_value()) << error;
        EXPECT_EQ(theirs->bits, page.bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RunAfterRow, testing::ValuesIn(runCases()),
                         [](const testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

// The reason a report gives names the place: after row 1's last pixel.
TEST(RunAfterRowProof, PlacesTheRunAfterTheRow) {
    const Bytes data = pbm2g3Form().bytes();
    const tarn::codec::ProofResult proof =
        tarn::codec::proveCcitt(CcittCoding::G3_1D, data.data(), data.size(), 16, 4, CarryTarget::Smp);
    EXPECT_EQ(proof.breach, ProfileBreach::RunAfterRow);
    EXPECT_EQ(proof.row, 0);
    EXPECT_EQ(proof.column, 16);
    EXPECT_EQ(proof.reason, "a run of 0 pixels after the end of a row (row 1 of 4, column 16, byte offset 3)");
}

}  // namespace
