// SPDX-License-Identifier: MIT
// SMP files whose image data libtiff coded, in every compression SMP has,
// loaded through the built module and compared pixel for pixel.
#include <gtest/gtest.h>

#include "codec/tiff_writer_oracle.h"
#include "samples/smp_file_builder.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::test {
namespace {

struct Coding {
    const char* name;
    std::uint16_t smpCompression;
    TiffCoding tiff;
};

// libtiff's codings as SMP files hold them: G3 1D with and without fill bits
// (byte-aligned end-of-line codes) and with RTC, G3 2D, G4, PackBits.
const Coding CODINGS[] = {
    {"G3_1D", 1, {3, 0, -1}}, {"G3_1D_fill_bits", 1, {3, 4, -1}},
    {"G3_2D", 2, {3, 1, -1}}, {"G3_2D_fill_bits", 2, {3, 5, -1}},
    {"G4", 3, {4, 0, -1}},    {"PackBits", 5, {32773, 0, -1}},
};

class LibtiffInteropTest : public ::testing::TestWithParam<Coding> {
protected:
    TempFolder folder;
};

TEST_P(LibtiffInteropTest, EveryImageLoadsPixelExact) {
    const Coding& coding = GetParam();
    int loaded = 0;
    for (const NamedBitmap& named : oracleImages()) {
        const Bitmap& image = named.image;
        // SMP rows are whole bytes; an empty image has nothing to compare.
        if (image.width % 8 != 0 || image.height == 0) continue;
        std::string error;
        const auto stream = libtiffEncode(image, coding.tiff, &error);
        if (!stream) continue;  // an image libtiff itself refuses to code
        samples::SmpFields fields;
        fields.compression = coding.smpCompression;
        fields.bytesPerLine = static_cast<std::int16_t>(image.width / 8);
        fields.lines = static_cast<std::int16_t>(image.height);
        const std::string path = folder.write(named.name + ".smp", samples::buildSmpFile(fields, *stream));

        const host::LoadOutcome outcome = host::loadSmp(builtModule(), path);
        ASSERT_TRUE(outcome.ok) << named.name << ": " << outcome.message;
        ASSERT_EQ(outcome.image.width, image.width);
        ASSERT_EQ(outcome.image.height, image.height);
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                ASSERT_EQ(outcome.image.black(x, y), image.pixel(x, y)) << named.name << " at " << x << ", " << y;
            }
        }
        ++loaded;
    }
    EXPECT_GT(loaded, 10);
}

INSTANTIATE_TEST_SUITE_P(Codings, LibtiffInteropTest, ::testing::ValuesIn(CODINGS),
                         [](const ::testing::TestParamInfo<Coding>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace tarn::test
