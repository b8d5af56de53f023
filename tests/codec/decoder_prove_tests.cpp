// SPDX-License-Identifier: MIT
// proveCcitt against libtiff: a table of streams, each of a class of form
// that readers decode alike or not, with the breach the proof must find.
// Every case is held to the same rules: the proof's decode is a strict
// decode; a stream outside the profile still loads; a carried stream's copy
// is decoded by libtiff (in process, as the one strip of a memory TIFF) to
// exactly our pixels; and where a class is in the table because libtiff
// resolves it otherwise, libtiff is shown to do so.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <optional>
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
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::codec::ProfileBreach;
using tarn::codec::ProofResult;
using tarn::test::Bitmap;
using tarn::test::CodedStream;
using Bytes = std::vector<std::uint8_t>;

// What libtiff makes of the stream: the reason a class is in the table.
enum class Libtiff {
    Agrees,   // the same pixels as ours
    Differs,  // other pixels, or it refuses the stream
    Either,   // not pinned: the class is ruled out for other readers' sake
};

struct ProveCase {
    const char* name;
    CcittCoding coding;
    std::int32_t width;
    std::int32_t height;
    std::function<Bytes()> stream;
    CarryTarget target;
    ProfileBreach expected;
    std::int32_t row;  // where the breach is expected (NotWhole and None: unchecked)
    Libtiff libtiff;
};

// ---- Streams ------------------------------------------------------------------

// A page of sparse black dots and bars: runs of every kind, 2D rows that use
// every mode.
Bitmap page(std::int32_t width, std::int32_t height) {
    Bitmap image = tarn::test::randomBitmap(width, height, 17, 3);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 40 + y; x < width / 2 + 3 * y && x < width; ++x) image.set(x, y, true);
    return image;
}

Bytes ours(CcittCoding coding, const Bitmap& image, std::int32_t k = 4) {
    Bytes out;
    EXPECT_EQ(tarn::codec::encodeCcitt(coding, image.bits.data(), image.stride(), image.width, image.height, k, out),
              tarn::codec::EncodeStatus::Ok);
    return out;
}

tarn::test::TiffCoding tiffCodingOf(CcittCoding coding) {
    switch (coding) {
        case CcittCoding::G3_1D: return {COMPRESSION_CCITTFAX3, 0, -1};
        case CcittCoding::G3_2D: return {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, -1};
        case CcittCoding::G4: break;
    }
    return {COMPRESSION_CCITTFAX4, 0, -1};
}

Bytes libtiffs(CcittCoding coding, const Bitmap& image) {
    const std::optional<Bytes> stream = tarn::test::libtiffEncode(image, tiffCodingOf(coding));
    EXPECT_TRUE(stream.has_value());
    return stream.value_or(Bytes{});
}

bool bitAt(const Bytes& bytes, std::size_t bit) { return ((bytes[bit / 8] >> (7 - bit % 8)) & 1) != 0; }

// The stream with the bits [from, from + count) taken out, the rest moved up
// and the last byte padded with 0 bits.
Bytes withoutBits(const Bytes& bytes, std::size_t from, std::size_t count) {
    CodedStream out;
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit)
        if (bit < from || bit >= from + count) out.bits(bitAt(bytes, bit) ? 1 : 0, 1);
    return out.bytes();
}

// The stream with `count` 0 bits put in at `at`.
Bytes withZeros(const Bytes& bytes, std::size_t at, std::size_t count) {
    CodedStream out;
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        if (bit == at) out.fill(static_cast<int>(count));
        out.bits(bitAt(bytes, bit) ? 1 : 0, 1);
    }
    return out.bytes();
}

// The EOLs of rows 2 and after taken out, the first and the RTC's kept: what
// an encoder that frames the first row only writes.
Bytes onlyFirstEol(const Bytes& stream, std::int32_t height) {
    const std::vector<std::size_t> ends = tarn::test::eolBitEnds(stream);
    Bytes out = stream;
    // From the last row's EOL back to the second's, so that earlier positions
    // stay where they were.
    for (std::int32_t row = height - 1; row >= 1; --row) out = withoutBits(out, ends[row] - 12, 12);
    return out;
}

Bytes withoutEndMarker(const Bytes& stream) {
    const std::vector<std::size_t> ends = tarn::test::eolBitEnds(stream);
    return tarn::test::withoutEofb(stream).size() != stream.size()
               ? tarn::test::withoutEofb(stream)
               : withoutBits(stream, ends[ends.size() - 6] - 12, stream.size() * 8);
}

Bytes eofb() { return CodedStream().eol().eol().bytes(); }

// ---- The table ----------------------------------------------------------------

std::vector<ProveCase> proveCases() {
    const Bitmap fax = page(1728, 40);
    const Bitmap small = page(144, 12);
    return {
        // Well-formed streams, ours (with RTC) and libtiff's (G3 without).
        {"OursG4", CcittCoding::G4, 1728, 40, [=] { return ours(CcittCoding::G4, fax); }, CarryTarget::Pdf,
         ProfileBreach::None, 0, Libtiff::Agrees},
        {"OursG3_1D", CcittCoding::G3_1D, 1728, 40, [=] { return ours(CcittCoding::G3_1D, fax); }, CarryTarget::Smp,
         ProfileBreach::None, 0, Libtiff::Agrees},
        {"OursG3_2D", CcittCoding::G3_2D, 1728, 40, [=] { return ours(CcittCoding::G3_2D, fax); }, CarryTarget::Tiff,
         ProfileBreach::None, 0, Libtiff::Agrees},
        {"LibtiffG4", CcittCoding::G4, 1728, 40, [=] { return libtiffs(CcittCoding::G4, fax); }, CarryTarget::Tiff,
         ProfileBreach::None, 0, Libtiff::Agrees},
        {"LibtiffG3_2DIntoTiff", CcittCoding::G3_2D, 1728, 40, [=] { return libtiffs(CcittCoding::G3_2D, fax); },
         CarryTarget::Tiff, ProfileBreach::None, 0, Libtiff::Agrees},
        // SMP's G3 streams end with RTC; TIFF's need none.
        {"LibtiffG3_1DIntoSmp", CcittCoding::G3_1D, 1728, 40, [=] { return libtiffs(CcittCoding::G3_1D, fax); },
         CarryTarget::Smp, ProfileBreach::MissingEndMarker, 40, Libtiff::Agrees},
        {"G3IntoPdf", CcittCoding::G3_2D, 1728, 40, [=] { return ours(CcittCoding::G3_2D, fax); }, CarryTarget::Pdf,
         ProfileBreach::CodingNotCarried, 0, Libtiff::Agrees},

        // G3 2D whose first EOL and tag bit are gone: our decoder takes the
        // first row as 1D, libtiff looks for the EOL it lacks.
        {"G3_2DFirstEolAndTagRemoved", CcittCoding::G3_2D, 1728, 40,
         [=] { return withoutBits(ours(CcittCoding::G3_2D, fax), 0, 13); }, CarryTarget::Tiff,
         ProfileBreach::MissingEol, 0, Libtiff::Differs},
        // G3 1D with row 1's EOL only: libtiff finds a premature EOL.
        {"G3_1DOnlyFirstRowsEol", CcittCoding::G3_1D, 1728, 40,
         [=] { return onlyFirstEol(ours(CcittCoding::G3_1D, fax), 40); }, CarryTarget::Tiff, ProfileBreach::MissingEol,
         1, Libtiff::Differs},
        // A 6-byte 144 x 2 G4 stream: row 1 a horizontal mode of white 5 and
        // black 0, then V0; row 2 V0; EOFB. We cancel the empty run, so row 1
        // is white and row 2 (V0 under row 1's end) too; libtiff keeps a
        // change at column 5 in the reference row and makes row 2 black from
        // there.
        {"G4HorizontalZeroRun", CcittCoding::G4, 144, 2,
         [] { return CodedStream().horizontal(false, 5, 0).vertical(0).vertical(0).eol().eol().bytes(); },
         CarryTarget::Pdf, ProfileBreach::ZeroRun, 0, Libtiff::Differs},
        // The same run in the last row, which no row refers to: libtiff
        // agrees, other readers need not.
        {"G4HorizontalZeroRunInLastRow", CcittCoding::G4, 144, 2,
         [] { return CodedStream().vertical(0).horizontal(false, 5, 0).vertical(0).eol().eol().bytes(); },
         CarryTarget::Pdf, ProfileBreach::ZeroRun, 1, Libtiff::Either},

        // Empty runs that encoders do write: a row that starts black (a first
        // white run of 0) and a horizontal mode that ends the row with a
        // second run of 0.
        {"G4RowStartsBlack", CcittCoding::G4, 10, 1,
         [] { return CodedStream().horizontal(false, 0, 4).vertical(0).eol().eol().bytes(); }, CarryTarget::Pdf,
         ProfileBreach::None, 0, Libtiff::Agrees},
        {"G4HorizontalEndsRow", CcittCoding::G4, 10, 2,
         [] { return CodedStream().horizontal(false, 3, 7).horizontal(false, 10, 0).eol().eol().bytes(); },
         CarryTarget::Tiff, ProfileBreach::None, 0, Libtiff::Agrees},
        {"G3_1DZeroRunInsideRow", CcittCoding::G3_1D, 8, 1,
         [] {
             CodedStream s;
             s.eol().runs({3, 0, 5});
             for (int i = 0; i < 6; ++i) s.eol();
             return s.bytes();
         },
         CarryTarget::Tiff, ProfileBreach::ZeroRun, 0, Libtiff::Either},
        // mgetty's pbm2g3 writes a white run of 0 after a row that ends
        // black, before the EOL: libtiff reads past it, other readers need
        // not.
        {"G3_1DZeroRunAfterRow", CcittCoding::G3_1D, 8, 2,
         [] {
             CodedStream s;
             s.eol().runs({3, 5}).run(false, 0).eol().runs({8});
             for (int i = 0; i < 6; ++i) s.eol();
             return s.bytes();
         },
         CarryTarget::Tiff, ProfileBreach::RunAfterRow, 0, Libtiff::Agrees},
        // A pass code to the row's end: row 1 black from column 2, row 2 one
        // pass code, b2 being the width.
        {"G4PassToRowEnd", CcittCoding::G4, 8, 2,
         [] { return CodedStream().horizontal(false, 2, 6).pass().eol().eol().bytes(); }, CarryTarget::Tiff,
         ProfileBreach::PassAtRowEnd, 1, Libtiff::Either},
        // 136 white pixels as 64 + 64 + 8.
        {"G3_1DRepeatedMakeUp", CcittCoding::G3_1D, 136, 1,
         [] {
             CodedStream s;
             s.eol().word(tarn::codec::WHITE_MAKEUP[0]).word(tarn::codec::WHITE_MAKEUP[0]);
             s.word(tarn::codec::WHITE_TERMINATING[8]);
             for (int i = 0; i < 6; ++i) s.eol();
             return s.bytes();
         },
         CarryTarget::Tiff, ProfileBreach::RepeatedMakeUp, 0, Libtiff::Either},

        // Framing.
        {"G3_1DFillBitsBeforeRow2", CcittCoding::G3_1D, 144, 12,
         [=] {
             const Bytes stream = ours(CcittCoding::G3_1D, small);
             return withZeros(stream, tarn::test::eolBitEnds(stream)[1] - 12, 5);
         },
         CarryTarget::Tiff, ProfileBreach::FillBits, 1, Libtiff::Agrees},
        {"G3_1DFillBitsInRtc", CcittCoding::G3_1D, 144, 12,
         [=] {
             const Bytes stream = ours(CcittCoding::G3_1D, small);
             return withZeros(stream, tarn::test::eolBitEnds(stream)[12] - 12, 3);
         },
         CarryTarget::Smp, ProfileBreach::FillBits, 12, Libtiff::Agrees},
        // One white row coded 2D (V0 against the white row above).
        {"G3_2DFirstRowTagged2D", CcittCoding::G3_2D, 8, 1,
         [] {
             CodedStream s;
             s.eol().bits(0, 1).vertical(0);
             for (int i = 0; i < 6; ++i) s.eol().bits(1, 1);
             return s.bytes();
         },
         CarryTarget::Tiff, ProfileBreach::FirstRowTwoDimensional, 0, Libtiff::Either},
        {"G4WithoutEofb", CcittCoding::G4, 144, 12, [=] { return withoutEndMarker(ours(CcittCoding::G4, small)); },
         CarryTarget::Tiff, ProfileBreach::MissingEndMarker, 12, Libtiff::Agrees},
        {"G3_2DWithoutRtcIntoTiff", CcittCoding::G3_2D, 144, 12,
         [=] { return withoutEndMarker(ours(CcittCoding::G3_2D, small)); }, CarryTarget::Tiff, ProfileBreach::None, 0,
         Libtiff::Agrees},
        {"G4BitSetAfterEofb", CcittCoding::G4, 144, 12,
         [=] {
             Bytes stream = ours(CcittCoding::G4, small);
             stream.back() = static_cast<std::uint8_t>(stream.back() | 0x01);
             return stream;
         },
         CarryTarget::Pdf, ProfileBreach::TrailingBits, 12, Libtiff::Agrees},
        {"G4OneRowShort", CcittCoding::G4, 144, 13, [=] { return ours(CcittCoding::G4, small); }, CarryTarget::Tiff,
         ProfileBreach::NotWhole, 0, Libtiff::Either},
    };
}

class Prove : public testing::TestWithParam<ProveCase> {};

TEST_P(Prove, FindsTheBreachAndCarriesOnlyWhatLibtiffDecodesAlike) {
    const ProveCase& c = GetParam();
    const Bytes stream = c.stream();
    const ProofResult proof =
        tarn::codec::proveCcitt(c.coding, stream.data(), stream.size(), c.width, c.height, c.target);
    EXPECT_EQ(proof.breach, c.expected) << proof.reason;
    EXPECT_EQ(proof.carriable, c.expected == ProfileBreach::None);
    EXPECT_EQ(proof.reason.empty(), proof.carriable);
    if (c.expected != ProfileBreach::None && c.expected != ProfileBreach::NotWhole) {
        EXPECT_EQ(proof.row, c.row) << proof.reason;
    }

    // The proof's decode is a strict decode, and the rows decode whole unless
    // that is the breach: outside the profile is not unloadable.
    Bitmap rows(c.width, c.height);
    const DecodeResult decoded = tarn::codec::decodeCcitt(c.coding, stream.data(), stream.size(), c.width, c.height,
                                                          rows.bits.data(), rows.stride());
    const DecodeResult measured = tarn::codec::measureCcitt(c.coding, stream.data(), stream.size(), c.width, c.height);
    for (const DecodeResult* other : {&decoded, &measured}) {
        EXPECT_EQ(proof.decode.status, other->status);
        EXPECT_EQ(proof.decode.rowsDecoded, other->rowsDecoded);
        EXPECT_EQ(proof.decode.bytesUsed, other->bytesUsed);
        EXPECT_EQ(proof.decode.endMarker, other->endMarker);
        EXPECT_EQ(proof.decode.row, other->row);
        EXPECT_EQ(proof.decode.column, other->column);
        EXPECT_EQ(proof.decode.byteOffset, other->byteOffset);
    }
    if (c.expected == ProfileBreach::NotWhole) {
        EXPECT_NE(decoded.status, DecodeStatus::Ok);
        return;
    }
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);

    // libtiff on what would be copied.
    const Bytes copy(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(proof.decode.bytesUsed));
    std::string error;
    const std::optional<Bitmap> theirs =
        tarn::test::libtiffDecode(copy, c.width, c.height, tiffCodingOf(c.coding), &error);
    const bool same = theirs.has_value() && theirs->bits == rows.bits;
    if (proof.carriable) {
        EXPECT_TRUE(same) << "libtiff decodes a carried stream otherwise: " << error;
    }
    if (c.libtiff == Libtiff::Agrees) {
        EXPECT_TRUE(same) << error;
    }
    if (c.libtiff == Libtiff::Differs) {
        EXPECT_FALSE(same);
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, Prove, testing::ValuesIn(proveCases()),
                         [](const testing::TestParamInfo<ProveCase>& param) { return std::string(param.param.name); });

// Every target takes our encoder's streams of the codings it carries, and
// the reason for a refusal names the place.
TEST(ProveTargets, CarryOurStreamsAndPlaceTheirRefusals) {
    const Bitmap image = page(300, 20);
    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D, CcittCoding::G4}) {
        const Bytes stream = ours(coding, image, 2);
        for (const CarryTarget target : {CarryTarget::Tiff, CarryTarget::Smp, CarryTarget::Pdf}) {
            const ProofResult proof =
                tarn::codec::proveCcitt(coding, stream.data(), stream.size(), image.width, image.height, target);
            EXPECT_EQ(proof.carriable, coding == CcittCoding::G4 || target != CarryTarget::Pdf);
            EXPECT_EQ(proof.decode.bytesUsed, stream.size());
        }
    }
    const Bytes broken = CodedStream().horizontal(false, 5, 0).vertical(0).vertical(0).eol().eol().bytes();
    const ProofResult proof =
        tarn::codec::proveCcitt(CcittCoding::G4, broken.data(), broken.size(), 144, 2, CarryTarget::Pdf);
    EXPECT_EQ(proof.reason, "a run of 0 pixels inside a row (row 1 of 2, column 5, byte offset 0)");
}

TEST(ProveArguments, EmptyImagesAndNoWidthAreNeverCarried) {
    const Bytes stream = eofb();
    const ProofResult noRows =
        tarn::codec::proveCcitt(CcittCoding::G4, stream.data(), stream.size(), 8, 0, CarryTarget::Tiff);
    EXPECT_FALSE(noRows.carriable);
    EXPECT_EQ(noRows.decode.status, DecodeStatus::Ok);
    const ProofResult noWidth =
        tarn::codec::proveCcitt(CcittCoding::G4, stream.data(), stream.size(), 0, 2, CarryTarget::Tiff);
    EXPECT_FALSE(noWidth.carriable);
    EXPECT_EQ(noWidth.decode.status, DecodeStatus::BadArgument);
    const ProofResult noData = tarn::codec::proveCcitt(CcittCoding::G3_1D, nullptr, 12, 8, 2, CarryTarget::Smp);
    EXPECT_FALSE(noData.carriable);
    EXPECT_EQ(noData.decode.status, DecodeStatus::PrematureEnd);
}

}  // namespace
