// SPDX-License-Identifier: MIT
// Damaged data: streams cut at every length, junk, and a damaged row in the
// middle of a G3 stream, strict and lenient.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/coded_stream_builder.h"
#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::decodeCcitt;
using tarn::codec::DecodeOptions;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::test::Bitmap;
using tarn::test::TiffCoding;
using Bytes = std::vector<std::uint8_t>;

struct Decoded {
    DecodeResult result;
    Bitmap image;
};

// Decodes from a block of exactly `size` bytes (so that ASan sees a read past
// it) into rows of exactly the image's size.
Decoded decode(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
               bool lenient = false) {
    const Bytes exact(data, data + size);
    Decoded out{{}, Bitmap(width, height)};
    out.image.bits.assign(out.image.bits.size(), 0xA5);
    out.result = decodeCcitt(coding, exact.data(), exact.size(), width, height, out.image.bits.data(),
                             out.image.stride(), DecodeOptions{lenient});
    return out;
}

// Rows [0, rows) of `image`, the others white.
Bitmap firstRows(const Bitmap& image, std::int32_t rows) {
    Bitmap out(image.width, image.height);
    std::copy(image.bits.begin(), image.bits.begin() + static_cast<std::ptrdiff_t>(image.stride() * rows),
              out.bits.begin());
    return out;
}

bool rowsEqual(const Bitmap& a, const Bitmap& b, std::int32_t y) {
    return std::equal(a.row(y), a.row(y) + a.stride(), b.row(y));
}

struct Coding {
    const char* name;
    CcittCoding coding;
    TiffCoding tiff;
};

const Coding CODINGS[] = {
    {"G3_1D", CcittCoding::G3_1D, {3, 0, -1}},
    {"G3_1D_FillBits", CcittCoding::G3_1D, {3, GROUP3OPT_FILLBITS, -1}},
    {"G3_1D_NoEol", CcittCoding::G3_1D, {3, 0, FAXMODE_NOEOL}},
    {"G3_2D", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}},
    {"G3_2D_FillBits", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, -1}},
    {"G4", CcittCoding::G4, {4, 0, -1}},
};

class Damage : public testing::TestWithParam<Coding> {};

// Cut anywhere, the stream decodes as far as its bytes go: the rows decoded
// are right, the status tells the early end, the other rows are white, and
// lenient decoding keeps the same rows.
TEST_P(Damage, CutAtEveryLength) {
    const Coding& c = GetParam();
    const Bitmap image = tarn::test::randomBitmap(45, 8, 3, 30);
    const auto stream = tarn::test::libtiffEncode(image, c.tiff);
    ASSERT_TRUE(stream.has_value());
    std::int32_t previousRows = 0;
    for (std::size_t size = 0; size <= stream->size(); ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Decoded strict = decode(c.coding, stream->data(), size, image.width, image.height);
        const DecodeResult& result = strict.result;
        EXPECT_GE(result.rowsDecoded, previousRows);
        previousRows = result.rowsDecoded;
        EXPECT_EQ(result.status, result.rowsDecoded == image.height ? DecodeStatus::Ok : DecodeStatus::PrematureEnd);
        EXPECT_EQ(strict.image.bits, firstRows(image, result.rowsDecoded).bits);
        // An early end is placed in the first row not decoded, within the data.
        if (result.status != DecodeStatus::Ok) {
            EXPECT_EQ(result.row, result.rowsDecoded);
            EXPECT_LE(result.byteOffset, size);
        }

        const Decoded lenient = decode(c.coding, stream->data(), size, image.width, image.height, true);
        EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
        EXPECT_EQ(lenient.result.damaged, result.rowsDecoded < image.height);
        EXPECT_EQ(lenient.result.rowsDecoded, result.rowsDecoded);
        EXPECT_EQ(lenient.image.bits, strict.image.bits);
        EXPECT_EQ(lenient.result.row, result.row);
        EXPECT_EQ(lenient.result.column, result.column);
        EXPECT_EQ(lenient.result.byteOffset, result.byteOffset);
    }
    EXPECT_EQ(previousRows, image.height);
}

// Junk ends, with an error or with rows; the rows before the first damage
// are the same strict and lenient, the others white when strict.
TEST_P(Damage, JunkAlwaysEnds) {
    const Coding& c = GetParam();
    for (const std::int32_t width : {13, 100, 1728}) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE("width " + std::to_string(width) + " seed " + std::to_string(seed));
            Bytes junk(1 + seed * 7 % 61);
            std::uint32_t state = seed;
            for (std::uint8_t& byte : junk) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<std::uint8_t>(state >> 16);
            }
            const std::int32_t height = 5;
            const Decoded strict = decode(c.coding, junk.data(), junk.size(), width, height);
            EXPECT_EQ(strict.result.status == DecodeStatus::Ok, strict.result.rowsDecoded == height);
            EXPECT_FALSE(strict.result.damaged);
            const Decoded lenient = decode(c.coding, junk.data(), junk.size(), width, height, true);
            EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
            EXPECT_TRUE(lenient.result.damaged || lenient.result.rowsDecoded == height);
            EXPECT_EQ(strict.image.bits, firstRows(lenient.image, strict.result.rowsDecoded).bits);
        }
    }
}

// Zero bytes never make a row (G3 reads them as fill bits before an EOL that
// never comes), however many there are.
TEST_P(Damage, ZeroBytesMakeNoRow) {
    const Coding& c = GetParam();
    for (const std::size_t size : {1u, 2u, 7u, 1000u}) {
        const Bytes zeros(size, 0);
        const Decoded strict = decode(c.coding, zeros.data(), zeros.size(), 64, 3);
        EXPECT_NE(strict.result.status, DecodeStatus::Ok);
        EXPECT_EQ(strict.result.rowsDecoded, 0);
        EXPECT_EQ(strict.image.bits, Bitmap(64, 3).bits);
        const Decoded lenient = decode(c.coding, zeros.data(), zeros.size(), 64, 3, true);
        EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
        EXPECT_TRUE(lenient.result.damaged);
        EXPECT_EQ(lenient.image.bits, Bitmap(64, 3).bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, Damage, testing::ValuesIn(CODINGS),
                         [](const testing::TestParamInfo<Coding>& param) { return std::string(param.param.name); });

TEST(Junk, OnesAreRunsPastTheRowEndIn1D) {
    // White 7 (1111) and black 2 (11) repeat: 99 pixels, then 7 more.
    const Bytes ones(40, 0xFF);
    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D}) {
        const Decoded decoded = decode(coding, ones.data(), ones.size(), 100, 2);
        EXPECT_EQ(decoded.result.status, DecodeStatus::RunTooLong);
        EXPECT_EQ(decoded.result.rowsDecoded, 0);
        EXPECT_EQ(decoded.image.bits, Bitmap(100, 2).bits);
    }
}

TEST(Junk, NoDataIsPrematureEnd) {
    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D, CcittCoding::G4}) {
        Bitmap rows(20, 2);
        rows.bits.assign(rows.bits.size(), 0xA5);
        const auto result = decodeCcitt(coding, nullptr, 0, 20, 2, rows.bits.data(), rows.stride());
        EXPECT_EQ(result.status, DecodeStatus::PrematureEnd);
        EXPECT_EQ(rows.bits, Bitmap(20, 2).bits);
        // No rows asked for: nothing to decode, nothing written.
        EXPECT_EQ(decodeCcitt(coding, nullptr, 0, 20, 0, nullptr, 3).status, DecodeStatus::Ok);
    }
}

// Arguments that leave no room for the rows: an error of their own, told
// apart from damaged data, and nothing written.
TEST(Arguments, WithoutRoomForTheRowsAreRefused) {
    const Bytes data(4, 0xFF);
    Bytes rows(8, 0x5A);
    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D, CcittCoding::G4}) {
        EXPECT_EQ(decodeCcitt(coding, data.data(), data.size(), 0, 2, rows.data(), 4).status,
                  DecodeStatus::BadArgument);
        EXPECT_EQ(decodeCcitt(coding, data.data(), data.size(), -7, 2, rows.data(), 4).status,
                  DecodeStatus::BadArgument);
        EXPECT_EQ(decodeCcitt(coding, data.data(), data.size(), 33, 2, rows.data(), 4).status,
                  DecodeStatus::BadArgument);
        EXPECT_EQ(decodeCcitt(coding, data.data(), data.size(), 8, 2, nullptr, 1).status, DecodeStatus::BadArgument);
    }
    EXPECT_EQ(rows, Bytes(8, 0x5A));
    // 32 pixels fit in 4 bytes.
    EXPECT_EQ(decodeCcitt(CcittCoding::G4, data.data(), data.size(), 32, 2, rows.data(), 4).status, DecodeStatus::Ok);
    EXPECT_EQ(rows, Bytes(8, 0));
}

// ---- A damaged row in the middle ------------------------------------------------

bool bitAt(const Bytes& stream, std::size_t bit) { return ((stream[bit / 8] >> (7 - bit % 8)) & 1) != 0; }

// Writes 000000001 (no code of either colour, nor a mode code) at `bit`.
void damageAt(Bytes& stream, std::size_t bit) {
    for (std::size_t i = 0; i < 9; ++i) {
        const auto mask = static_cast<std::uint8_t>(0x80u >> ((bit + i) % 8));
        std::uint8_t& byte = stream[(bit + i) / 8];
        byte = static_cast<std::uint8_t>(i == 8 ? (byte | mask) : (byte & ~mask));
    }
}

struct MiddleDamage {
    const char* name;
    CcittCoding coding;
    TiffCoding tiff;
};

const MiddleDamage MIDDLE_DAMAGE[] = {
    {"G3_1D", CcittCoding::G3_1D, {3, 0, -1}},
    {"G3_1D_FillBits", CcittCoding::G3_1D, {3, GROUP3OPT_FILLBITS, -1}},
    {"G3_2D", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING, -1}},
    {"G3_2D_FillBits", CcittCoding::G3_2D, {3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, -1}},
};

class DamagedRow : public testing::TestWithParam<MiddleDamage> {};

// The damaged row is row 8 or row 9: in G3 2D (K = 2 from libtiff) one coded
// 1D, with a 2D row after it that refers to it and is left white, and one
// coded 2D.
TEST_P(DamagedRow, StrictStopsLenientResumesAtTheNextEol) {
    const MiddleDamage& c = GetParam();
    const bool twoDimensional = c.coding == CcittCoding::G3_2D;
    const Bitmap image = tarn::test::randomBitmap(64, 20, 9, 40);
    const auto coded = tarn::test::libtiffEncode(image, c.tiff);
    ASSERT_TRUE(coded.has_value());
    const std::vector<std::size_t> eols = tarn::test::eolBitEnds(*coded);
    ASSERT_EQ(eols.size(), static_cast<std::size_t>(image.height));

    for (const std::int32_t damagedRow : {8, 9}) {
        SCOPED_TRACE("damaged row " + std::to_string(damagedRow));
        Bytes stream = *coded;
        // In 2D, rows up to the next 1D-coded one refer to the damaged row
        // and stay white with it.
        std::int32_t nextIntact = damagedRow + 1;
        while (twoDimensional && nextIntact < image.height && !bitAt(stream, eols[nextIntact])) ++nextIntact;
        ASSERT_LT(nextIntact, image.height);

        const std::size_t damagedBit = eols[damagedRow] + (twoDimensional ? 1 : 0);
        damageAt(stream, damagedBit);

        // The bad code is met where the row's codes begin.
        const Decoded strict = decode(c.coding, stream.data(), stream.size(), image.width, image.height);
        EXPECT_EQ(strict.result.status, DecodeStatus::BadCode);
        EXPECT_EQ(strict.result.rowsDecoded, damagedRow);
        EXPECT_EQ(strict.result.row, damagedRow);
        EXPECT_EQ(strict.result.column, 0);
        EXPECT_EQ(strict.result.byteOffset, damagedBit / 8);
        EXPECT_EQ(strict.image.bits, firstRows(image, damagedRow).bits);

        const Decoded lenient = decode(c.coding, stream.data(), stream.size(), image.width, image.height, true);
        EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
        EXPECT_TRUE(lenient.result.damaged);
        Bitmap expected = image;
        for (std::int32_t y = damagedRow; y < nextIntact; ++y) std::fill_n(expected.row(y), expected.stride(), 0);
        EXPECT_EQ(lenient.image.bits, expected.bits);
        EXPECT_EQ(lenient.result.rowsDecoded, image.height - (nextIntact - damagedRow));
        EXPECT_EQ(lenient.result.row, damagedRow);
        EXPECT_EQ(lenient.result.column, 0);
        EXPECT_EQ(lenient.result.byteOffset, damagedBit / 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, DamagedRow, testing::ValuesIn(MIDDLE_DAMAGE),
                         [](const testing::TestParamInfo<MiddleDamage>& param) {
                             return std::string(param.param.name);
                         });

// Bits that are no code between a whole row and the next EOL: strict
// decoding fails in the row after them, where they are met; lenient
// decoding finds that row at its EOL, so every row of the page is decoded
// where it belongs and none moves down.
TEST(StrayBits, BeforeAnEolCostLenientDecodingNoRow) {
    const Bitmap image = tarn::test::randomBitmap(1728, 24, 5, 6);
    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D}) {
        Bytes coded;
        ASSERT_EQ(
            tarn::codec::encodeCcitt(coding, image.bits.data(), image.stride(), image.width, image.height, 4, coded),
            tarn::codec::EncodeStatus::Ok);
        const std::vector<std::size_t> eols = tarn::test::eolBitEnds(coded);
        // Strays of one bit, a run of 0 of either colour and a make-up code.
        for (const char* stray : {"1", "00110101", "0000110111", "11011"}) {
            for (const std::int32_t before : {1, 11, 23}) {
                SCOPED_TRACE(std::string(stray) + " before row " + std::to_string(before) +
                             (coding == CcittCoding::G3_2D ? " (2D)" : ""));
                // Put in just before the EOL of row `before`.
                const std::size_t at = eols[static_cast<std::size_t>(before)] - 12;
                tarn::test::CodedStream out;
                for (std::size_t bit = 0; bit < coded.size() * 8; ++bit) {
                    if (bit == at) out.literal(stray);
                    out.bits(bitAt(coded, bit) ? 1 : 0, 1);
                }
                const Bytes stream = out.bytes();
                const Decoded strict = decode(coding, stream.data(), stream.size(), image.width, image.height);
                const Decoded lenient = decode(coding, stream.data(), stream.size(), image.width, image.height, true);
                EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
                EXPECT_EQ(lenient.result.rowsDecoded, image.height);
                for (std::int32_t y = 0; y < image.height; ++y)
                    EXPECT_TRUE(rowsEqual(lenient.image, image, y)) << "row " << y;
                // A run of 0 of the colour that comes next is read past;
                // anything else is damage, placed in the row after it.
                EXPECT_EQ(lenient.result.damaged, strict.result.status != DecodeStatus::Ok);
                if (strict.result.status != DecodeStatus::Ok) {
                    EXPECT_EQ(strict.result.row, before);
                    EXPECT_EQ(strict.result.rowsDecoded, before);
                    EXPECT_EQ(lenient.result.row, before);
                }
            }
        }
    }
}

// A row whose codes were damaged part of the way, with its EOL and the
// rows after it intact: lenient decoding loses that row (and in G3 2D the
// rows coded against it, up to the next row coded 1D) and keeps every other
// row in its place.
TEST(StrayBits, ADamagedRowMovesNoOtherRow) {
    const Bitmap image = tarn::test::randomBitmap(300, 16, 11, 20);
    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D}) {
        Bytes coded;
        ASSERT_EQ(
            tarn::codec::encodeCcitt(coding, image.bits.data(), image.stride(), image.width, image.height, 4, coded),
            tarn::codec::EncodeStatus::Ok);
        const std::vector<std::size_t> eols = tarn::test::eolBitEnds(coded);
        const std::int32_t damagedRow = 6;
        // Row 8 is the next one coded 1D in G3 2D (K = 4).
        const std::int32_t nextIntact = coding == CcittCoding::G3_2D ? 8 : damagedRow + 1;
        const std::size_t from = eols[damagedRow] + (coding == CcittCoding::G3_2D ? 1 : 0);
        const std::size_t to = eols[damagedRow + 1] - 12;
        // Every bit of the row's codes flipped in turn: the row may fail or
        // decode to other pixels, and it may end before its bits do, leaving
        // bits before the next EOL.
        for (std::size_t bit = from; bit < to; ++bit) {
            SCOPED_TRACE("bit " + std::to_string(bit - from) + (coding == CcittCoding::G3_2D ? " (2D)" : ""));
            Bytes stream = coded;
            stream[bit / 8] = static_cast<std::uint8_t>(stream[bit / 8] ^ (0x80u >> (bit % 8)));
            // Rows are found by their EOLs: a flip that writes an EOL of its
            // own (eleven 0 bits and a 1) makes a row of the bits after it,
            // here as in every reader that resumes at EOLs.
            if (tarn::test::eolBitEnds(stream).size() != eols.size()) continue;
            const Decoded lenient = decode(coding, stream.data(), stream.size(), image.width, image.height, true);
            EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
            for (std::int32_t y = 0; y < image.height; ++y) {
                if (y >= damagedRow && y < nextIntact) continue;
                EXPECT_TRUE(rowsEqual(lenient.image, image, y)) << "row " << y;
            }
        }
    }
}

// G4 has no EOL to resume at: lenient decoding keeps the rows before the
// damage and leaves the rest white.
TEST(DamagedRow, G4KeepsTheRowsBeforeTheDamage) {
    const Bitmap image = tarn::test::randomBitmap(64, 20, 4, 40);
    auto stream = tarn::test::libtiffEncode(image, {4, 0, -1});
    ASSERT_TRUE(stream.has_value());
    // Three zero bytes: whatever code reaches them finds no code (or an EOL).
    for (std::size_t i = 0; i < 3; ++i) (*stream)[stream->size() / 2 + i] = 0;
    const Decoded strict = decode(CcittCoding::G4, stream->data(), stream->size(), image.width, image.height);
    EXPECT_NE(strict.result.status, DecodeStatus::Ok);
    EXPECT_LT(strict.result.rowsDecoded, image.height);
    // The failing code (13 bits at most) reaches into the zeros or starts in them.
    EXPECT_GE(strict.result.byteOffset, stream->size() / 2 - 2);
    EXPECT_LE(strict.result.byteOffset, stream->size() / 2 + 2);
    const Decoded lenient = decode(CcittCoding::G4, stream->data(), stream->size(), image.width, image.height, true);
    EXPECT_EQ(lenient.result.status, DecodeStatus::Ok);
    EXPECT_TRUE(lenient.result.damaged);
    EXPECT_EQ(lenient.result.rowsDecoded, strict.result.rowsDecoded);
    EXPECT_EQ(lenient.result.byteOffset, strict.result.byteOffset);
    EXPECT_EQ(lenient.image.bits, strict.image.bits);
    // The damage is in the second half of the data; the rows well before it are right.
    for (std::int32_t y = 0; y < image.height / 3; ++y) EXPECT_TRUE(rowsEqual(lenient.image, image, y)) << y;
}

}  // namespace
