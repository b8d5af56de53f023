// SPDX-License-Identifier: MIT
// Scaled decoding against its definition: for pages of every shape and
// every coding, each grey pixel is the share of white of the area it
// covers, summed here pixel by pixel from the fully decoded rows (not run by
// run, as the decoder does); a thin line keeps its grey at any scale; and
// damaged data gives what a strict full decode gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/tiff_writer_oracle.h"
#include "support/area_average.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"
#include "toolkit/codec/scaled_decode.h"

namespace {

using tarn::codec::CcittCoding;
using tarn::codec::DecodeResult;
using tarn::codec::DecodeStatus;
using tarn::codec::ScaledTarget;
using tarn::test::Bitmap;
using Bytes = std::vector<std::uint8_t>;

enum class Source { G3_1D, G3_2D, G4, PackBits, Uncompressed };

struct Coding {
    const char* name;
    Source source;
};

const Coding CODINGS[] = {
    {"G3_1D", Source::G3_1D},
    {"G3_2D", Source::G3_2D},
    {"G4", Source::G4},
    {"PackBits", Source::PackBits},
    {"Uncompressed", Source::Uncompressed},
};

CcittCoding ccittOf(Source source) {
    return source == Source::G3_1D ? CcittCoding::G3_1D
                                   : (source == Source::G3_2D ? CcittCoding::G3_2D : CcittCoding::G4);
}

bool isCcitt(Source source) { return source == Source::G3_1D || source == Source::G3_2D || source == Source::G4; }

Bytes encoded(Source source, const Bitmap& image) {
    Bytes out;
    if (source == Source::Uncompressed) return image.bits;
    if (source == Source::PackBits) {
        EXPECT_EQ(tarn::codec::encodePackBits(image.bits.data(), image.stride(), image.width, image.height, out),
                  tarn::codec::EncodeStatus::Ok);
        return out;
    }
    EXPECT_EQ(
        tarn::codec::encodeCcitt(ccittOf(source), image.bits.data(), image.stride(), image.width, image.height, 4, out),
        tarn::codec::EncodeStatus::Ok);
    return out;
}

DecodeResult scaled(Source source, const Bytes& data, std::int32_t width, std::int32_t height,
                    const ScaledTarget& target) {
    if (isCcitt(source))
        return tarn::codec::decodeScaledCcitt(ccittOf(source), data.data(), data.size(), width, height, target);
    if (source == Source::PackBits)
        return tarn::codec::decodeScaledPackBits(data.data(), data.size(), width, height, target);
    return tarn::codec::scaleRows(data.data(), data.size(), width, height, target);
}

// The picture by its definition (support/area_average.h).
Bytes expectedGrey(const Bitmap& image, std::int32_t outWidth, std::int32_t outHeight) {
    return tarn::test::areaAveragedGrey(image.width, image.height, outWidth, outHeight,
                                        [&image](std::int32_t x, std::int32_t y) { return image.pixel(x, y); });
}

struct Size {
    std::int32_t width;
    std::int32_t height;
};

// The targets for a page: itself, halved, a size that divides neither side,
// one pixel, and a thin strip each way.
std::vector<Size> targetsFor(const Bitmap& image) {
    std::vector<Size> sizes = {{image.width, image.height},
                               {std::max(1, image.width / 2), std::max(1, image.height / 2)},
                               {std::max(1, image.width * 3 / 7), std::max(1, image.height * 5 / 11)},
                               {1, 1},
                               {image.width, 1},
                               {1, image.height}};
    return sizes;
}

class ScaledDecode : public testing::TestWithParam<Coding> {};

TEST_P(ScaledDecode, EveryGreyPixelIsTheWhiteShareOfItsArea) {
    const Source source = GetParam().source;
    std::vector<tarn::test::NamedBitmap> pages = tarn::test::oracleImages();
    // The widths SMP files have, whole bytes, and a page of text's density.
    pages.push_back({"random_w64", tarn::test::randomBitmap(64, 97, 3, 30)});
    pages.push_back({"random_w1728", tarn::test::randomBitmap(1728, 31, 9, 4)});
    int compared = 0;
    for (const tarn::test::NamedBitmap& page : pages) {
        const Bitmap& image = page.image;
        if (image.height < 1 || static_cast<std::int64_t>(image.width) * image.height > 4'000'000) continue;
        const Bytes data = encoded(source, image);
        for (const Size& size : targetsFor(image)) {
            SCOPED_TRACE(page.name + " into " + std::to_string(size.width) + "x" + std::to_string(size.height));
            // Filled with a sentinel, so that a pixel left unwritten shows.
            Bytes grey(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0x5A);
            const DecodeResult result =
                scaled(source, data, image.width, image.height, ScaledTarget{size.width, size.height, grey.data()});
            ASSERT_EQ(result.status, DecodeStatus::Ok);
            EXPECT_EQ(result.rowsDecoded, image.height);
            ASSERT_EQ(grey, expectedGrey(image, size.width, size.height));
            ++compared;
        }
    }
    EXPECT_GT(compared, 20);
}

// One black column in every eight, shrunk eight times: every pixel an even
// grey of one eighth black, where taking every eighth pixel would give all
// white or all black.
TEST_P(ScaledDecode, ThinLinesStayGrey) {
    const Source source = GetParam().source;
    Bitmap image(8 * 40, 8 * 30);
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 3; x < image.width; x += 8) image.set(x, y, true);
    Bytes grey(40 * 30, 0);
    ASSERT_EQ(
        scaled(source, encoded(source, image), image.width, image.height, ScaledTarget{40, 30, grey.data()}).status,
        DecodeStatus::Ok);
    EXPECT_EQ(grey, Bytes(grey.size(), 255 - 32));  // 255 - round(255 / 8)
}

// Cut short at every length and with bytes damaged: the status and the place
// of the damage are a strict full decode's.
TEST_P(ScaledDecode, DamageIsReportedAsAStrictDecodeReportsIt) {
    const Source source = GetParam().source;
    const Bitmap image = tarn::test::randomBitmap(136, 18, 11, 20);
    const Bytes stream = encoded(source, image);
    auto expectSameAsDecode = [&](const Bytes& data) {
        Bitmap rows(image.width, image.height);
        DecodeResult decoded;
        if (isCcitt(source)) {
            decoded = tarn::codec::decodeCcitt(ccittOf(source), data.data(), data.size(), image.width, image.height,
                                               rows.bits.data(), rows.stride());
        } else if (source == Source::PackBits) {
            decoded = tarn::codec::decodePackBits(data.data(), data.size(), image.width, image.height, rows.bits.data(),
                                                  rows.stride());
        }
        Bytes grey(17 * 5, 0);
        const DecodeResult result = scaled(source, data, image.width, image.height, ScaledTarget{17, 5, grey.data()});
        if (source == Source::Uncompressed) {
            // Rows as they are: only missing bytes are damage.
            const bool whole = data.size() >= stream.size();
            EXPECT_EQ(result.status, whole ? DecodeStatus::Ok : DecodeStatus::PrematureEnd);
            if (!whole) {
                EXPECT_EQ(result.row, static_cast<std::int32_t>(data.size() / image.stride()));
                EXPECT_EQ(result.byteOffset, data.size());
            }
            return result.status;
        }
        EXPECT_EQ(result.status, decoded.status);
        EXPECT_EQ(result.rowsDecoded, decoded.rowsDecoded);
        EXPECT_EQ(result.row, decoded.row);
        EXPECT_EQ(result.column, decoded.column);
        EXPECT_EQ(result.byteOffset, decoded.byteOffset);
        return result.status;
    };
    int failures = 0;
    for (std::size_t size = 0; size < stream.size(); ++size) {
        SCOPED_TRACE(size);
        failures += expectSameAsDecode(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size))) !=
                    DecodeStatus::Ok;
    }
    for (std::size_t at = 0; at < stream.size(); at += 3) {
        SCOPED_TRACE(at);
        Bytes damaged = stream;
        damaged[at] ^= 0x5C;
        failures += expectSameAsDecode(damaged) != DecodeStatus::Ok;
    }
    EXPECT_GT(failures, static_cast<int>(stream.size() / 2));
}

TEST_P(ScaledDecode, RefusesATargetThatIsNoShrinking) {
    const Source source = GetParam().source;
    const Bitmap image = tarn::test::randomBitmap(64, 10, 2, 20);
    const Bytes data = encoded(source, image);
    Bytes grey(200 * 20, 0);
    for (const Size& size : {Size{65, 10}, Size{64, 11}, Size{0, 5}, Size{5, 0}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        EXPECT_EQ(
            scaled(source, data, image.width, image.height, ScaledTarget{size.width, size.height, grey.data()}).status,
            DecodeStatus::BadArgument);
    }
    EXPECT_EQ(scaled(source, data, image.width, image.height, ScaledTarget{4, 4, nullptr}).status,
              DecodeStatus::BadArgument);
}

INSTANTIATE_TEST_SUITE_P(Codings, ScaledDecode, testing::ValuesIn(CODINGS),
                         [](const testing::TestParamInfo<Coding>& param) { return std::string(param.param.name); });

}  // namespace
