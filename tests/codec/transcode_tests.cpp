// SPDX-License-Identifier: MIT
// transcodeToG4 against the long way round: for pages of every kind and
// streams of every coding (ours and libtiff's, with and without RTC, fill
// bits or EOLs), the G4 stream it writes is byte for byte what decoding the
// rows and encoding them as G4 gives, and libtiff decodes it to the page's
// pixels; on damage it reports what a strict decode reports and appends
// nothing.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/coded_stream_builder.h"
#include "codec/tiff_writer_oracle.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_transcode.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::codec::transcodeToG4;
using tarn::test::Bitmap;
using tarn::test::TiffCoding;
using Bytes = std::vector<std::uint8_t>;

// What a caller's buffer holds before the call, so that anything appended
// or overwritten shows.
const Bytes PREFIX = {0xA5, 0x5A, 0xC3};

// The source streams: who codes the page, and how.
enum class Coder { Ours, Libtiff };
struct Source {
    const char* name;
    CcittCoding coding;
    Coder coder;
    std::int32_t k;   // ours, G3 2D
    TiffCoding tiff;  // libtiff's
    bool addRtc;      // RTC after libtiff's stream (ours always ends in its marker)
};

const Source SOURCES[] = {
    {"G4", CcittCoding::G4, Coder::Ours, 1, {}, false},
    {"G3_1D", CcittCoding::G3_1D, Coder::Ours, 1, {}, false},
    {"G3_2D_K2", CcittCoding::G3_2D, Coder::Ours, 2, {}, false},
    {"G3_2D_K4", CcittCoding::G3_2D, Coder::Ours, 4, {}, false},
    {"Libtiff_G4", CcittCoding::G4, Coder::Libtiff, 1, {4, 0, -1}, false},
    {"Libtiff_G3_1D", CcittCoding::G3_1D, Coder::Libtiff, 1, {3, 0, -1}, false},
    {"Libtiff_G3_1D_FillBits_Rtc", CcittCoding::G3_1D, Coder::Libtiff, 1, {3, GROUP3OPT_FILLBITS, -1}, true},
    {"Libtiff_G3_1D_NoEol", CcittCoding::G3_1D, Coder::Libtiff, 1, {3, 0, FAXMODE_NOEOL}, false},
    {"Libtiff_G3_2D", CcittCoding::G3_2D, Coder::Libtiff, 1, {3, GROUP3OPT_2DENCODING, -1}, false},
    {"Libtiff_G3_2D_FillBits_Rtc",
     CcittCoding::G3_2D,
     Coder::Libtiff,
     1,
     {3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, -1},
     true},
};

std::optional<Bytes> sourceStream(const Source& source, const Bitmap& image) {
    if (source.coder == Coder::Libtiff) {
        auto stream = tarn::test::libtiffEncode(image, source.tiff);
        if (stream && source.addRtc) tarn::test::appendRtc(*stream, source.coding == CcittCoding::G3_2D);
        return stream;
    }
    Bytes stream;
    if (tarn::codec::encodeCcitt(source.coding, image.bits.data(), image.stride(), image.width, image.height, source.k,
                                 stream) != tarn::codec::EncodeStatus::Ok)
        return std::nullopt;
    return stream;
}

// An ordered dither of a grey that varies across the page: short runs of
// both colours, every row unlike the one above.
Bitmap ditheredPage(std::int32_t width, std::int32_t height) {
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Bitmap image(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const int grey = (x * 7 + y * 3) % 17;  // 0..16
            image.set(x, y, BAYER[y % 4][x % 4] < grey);
        }
    return image;
}

std::vector<tarn::test::NamedBitmap> pages() {
    std::vector<tarn::test::NamedBitmap> all = tarn::test::oracleImages();
    all.push_back({"dithered_w1728", ditheredPage(1728, 60)});
    all.push_back({"dithered_w2483", ditheredPage(2483, 40)});
    all.push_back({"one_pixel_wide", tarn::test::randomBitmap(1, 300, 5, 50)});
    return all;
}

class Transcode : public testing::TestWithParam<Source> {};

TEST_P(Transcode, GivesOurG4OfTheDecodedRowsAndLibtiffReadsThePage) {
    const Source& source = GetParam();
    for (const tarn::test::NamedBitmap& page : pages()) {
        SCOPED_TRACE(page.name);
        const Bitmap& image = page.image;
        const std::optional<Bytes> stream = sourceStream(source, image);
        ASSERT_TRUE(stream.has_value());
        // The long way: decode the rows, encode them as G4.
        Bitmap rows(image.width, image.height);
        const DecodeResult decoded = tarn::codec::decodeCcitt(
            source.coding, stream->data(), stream->size(), image.width, image.height, rows.bits.data(), rows.stride());
        ASSERT_EQ(decoded.status, DecodeStatus::Ok);
        ASSERT_EQ(rows.bits, image.bits);
        Bytes expected;
        ASSERT_EQ(tarn::codec::encodeCcitt(CcittCoding::G4, rows.bits.data(), rows.stride(), image.width, image.height,
                                           1, expected),
                  tarn::codec::EncodeStatus::Ok);

        Bytes out = PREFIX;
        const DecodeResult result =
            transcodeToG4(source.coding, stream->data(), stream->size(), image.width, image.height, out);
        ASSERT_EQ(result.status, DecodeStatus::Ok);
        EXPECT_EQ(result.rowsDecoded, image.height);
        EXPECT_EQ(result.bytesUsed, decoded.bytesUsed);
        EXPECT_EQ(result.endMarker, decoded.endMarker);
        ASSERT_TRUE(std::equal(PREFIX.begin(), PREFIX.end(), out.begin()));
        const Bytes transcoded(out.begin() + static_cast<std::ptrdiff_t>(PREFIX.size()), out.end());
        ASSERT_EQ(transcoded, expected);

        std::string error;
        const std::optional<Bitmap> theirs =
            tarn::test::libtiffDecode(transcoded, image.width, image.height, TiffCoding{4, 0, -1}, &error);
        ASSERT_TRUE(theirs.has_value()) << error;
        EXPECT_EQ(theirs->bits, image.bits);
    }
}

// Cut short at every length, and with a byte damaged at every place: the
// status and the place of the damage are a strict decode's, and nothing is
// appended.
TEST_P(Transcode, ReportsDamageAsAStrictDecodeAndAppendsNothing) {
    const Source& source = GetParam();
    const Bitmap image = tarn::test::randomBitmap(173, 20, 11, 20);
    const std::optional<Bytes> stream = sourceStream(source, image);
    ASSERT_TRUE(stream.has_value());
    auto expectSameAsDecode = [&](const Bytes& data) {
        // A block of exactly the data, so that ASan sees a read past it.
        Bitmap rows(image.width, image.height);
        const DecodeResult decoded = tarn::codec::decodeCcitt(source.coding, data.data(), data.size(), image.width,
                                                              image.height, rows.bits.data(), rows.stride());
        Bytes out = PREFIX;
        const DecodeResult result =
            transcodeToG4(source.coding, data.data(), data.size(), image.width, image.height, out);
        EXPECT_EQ(result.status, decoded.status);
        EXPECT_EQ(result.rowsDecoded, decoded.rowsDecoded);
        EXPECT_EQ(result.row, decoded.row);
        EXPECT_EQ(result.column, decoded.column);
        EXPECT_EQ(result.byteOffset, decoded.byteOffset);
        if (result.status != DecodeStatus::Ok) {
            EXPECT_EQ(out, PREFIX);
        } else {
            EXPECT_EQ(result.bytesUsed, decoded.bytesUsed);
            EXPECT_GT(out.size(), PREFIX.size());
        }
        return result.status;
    };
    int failures = 0;
    for (std::size_t size = 0; size < stream->size(); ++size) {
        SCOPED_TRACE(size);
        failures += expectSameAsDecode(Bytes(stream->begin(), stream->begin() + static_cast<std::ptrdiff_t>(size))) !=
                    DecodeStatus::Ok;
    }
    for (std::size_t at = 0; at < stream->size(); at += 3) {
        SCOPED_TRACE(at);
        Bytes damaged = *stream;
        damaged[at] ^= 0x5C;
        failures += expectSameAsDecode(damaged) != DecodeStatus::Ok;
    }
    // Most cuts lose rows: the cases above are mostly damage, not passes.
    EXPECT_GT(failures, static_cast<int>(stream->size() / 2));
}

INSTANTIATE_TEST_SUITE_P(Sources, Transcode, testing::ValuesIn(SOURCES),
                         [](const testing::TestParamInfo<Source>& param) { return std::string(param.param.name); });

// G4 rows coded otherwise than our row coder codes them, each after a row
// that is (a horizontal code, then V0 at the end): the first row's codes
// may be copied as they stand, the second is coded again, and the result is
// still byte for byte what decoding and encoding give.
TEST(TranscodeCodedOtherwise, EachRowIsCodedAsOurCoderCodesIt) {
    using tarn::test::CodedStream;
    constexpr std::int32_t WIDTH = 300;
    // Black at 10..14, or at 10 and 11.
    const CodedStream wide = CodedStream().horizontal(false, 10, 5).vertical(0);
    const CodedStream narrow = CodedStream().horizontal(false, 10, 2).vertical(0);
    struct Case {
        const char* name;
        CodedStream first;
        CodedStream second;
    };
    const Case cases[] = {
        // a1 under b1: V0, not a horizontal code.
        {"horizontal where vertical", wide, CodedStream().horizontal(false, 10, 5).vertical(0)},
        // b2 left of a1: a pass first.
        {"horizontal where pass", wide, CodedStream().horizontal(false, 20, 5).vertical(0)},
        {"vertical where pass", narrow, CodedStream().vertical(3).vertical(0)},
        // 128 white as 64 and 64.
        {"make-up after make-up", wide,
         CodedStream()
             .vertical(0)
             .vertical(0)
             .word(tarn::codec::HORIZONTAL_CODE)
             .word(tarn::codec::WHITE_MAKEUP[0])
             .word(tarn::codec::WHITE_MAKEUP[0])
             .word(tarn::codec::WHITE_TERMINATING[0])
             .run(true, 3)
             .vertical(0)},
        // A white run of 0 that cancels the change before it.
        {"empty run", wide, CodedStream().vertical(0).horizontal(true, 0, 7).vertical(0)},
        // A pass whose b2 is the row's end: white to the end.
        {"pass at the row's end", wide, CodedStream().vertical(0).vertical(0).pass()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = CodedStream().append(c.first).append(c.second).eol().eol().bytes();
        tarn::test::Bitmap rows(WIDTH, 2);
        const DecodeResult decoded = tarn::codec::decodeCcitt(CcittCoding::G4, stream.data(), stream.size(), WIDTH, 2,
                                                              rows.bits.data(), rows.stride());
        ASSERT_EQ(decoded.status, DecodeStatus::Ok);
        Bytes expected;
        ASSERT_EQ(tarn::codec::encodeCcitt(CcittCoding::G4, rows.bits.data(), rows.stride(), WIDTH, 2, 1, expected),
                  tarn::codec::EncodeStatus::Ok);
        EXPECT_NE(stream, expected) << "the rows are coded as our coder codes them: the case shows nothing";
        Bytes transcoded;
        ASSERT_EQ(transcodeToG4(CcittCoding::G4, stream.data(), stream.size(), WIDTH, 2, transcoded).status,
                  DecodeStatus::Ok);
        EXPECT_EQ(transcoded, expected);
    }
}

TEST(TranscodeArguments, RefusesWhatCannotBeAnImageAndAppendsNothing) {
    const Bytes data = {0x00, 0x10, 0x01};
    struct Case {
        const char* name;
        CcittCoding coding;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {"width 0", CcittCoding::G4, 0, 1},
        {"negative width", CcittCoding::G3_1D, -8, 1},
        {"negative height", CcittCoding::G3_2D, 8, -1},
        {"no such coding", static_cast<CcittCoding>(7), 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = PREFIX;
        EXPECT_EQ(transcodeToG4(c.coding, data.data(), data.size(), c.width, c.height, out).status,
                  DecodeStatus::BadArgument);
        EXPECT_EQ(out, PREFIX);
    }
}

TEST(TranscodeArguments, NoRowsGiveEofbAloneAndNoDataEndsEarly) {
    Bytes eofb;
    ASSERT_EQ(tarn::codec::encodeCcitt(CcittCoding::G4, nullptr, 0, 100, 0, 1, eofb), tarn::codec::EncodeStatus::Ok);
    Bytes out = PREFIX;
    ASSERT_EQ(transcodeToG4(CcittCoding::G3_1D, nullptr, 0, 100, 0, out).status, DecodeStatus::Ok);
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(PREFIX.size()), out.end()), eofb);

    for (const CcittCoding coding : {CcittCoding::G3_1D, CcittCoding::G3_2D, CcittCoding::G4}) {
        out = PREFIX;
        const DecodeResult result = transcodeToG4(coding, nullptr, 0, 100, 3, out);
        EXPECT_EQ(result.status, DecodeStatus::PrematureEnd);
        EXPECT_EQ(result.row, 0);
        EXPECT_EQ(out, PREFIX);
    }
}

}  // namespace
