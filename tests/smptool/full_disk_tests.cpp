// SPDX-License-Identifier: MIT
// A PNG or TIFF write that the system refuses says the system's reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "support/module_fixture.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::test {
namespace {

#if defined(__linux__)
// Noise, so that the coded file is far larger than any stdio buffer and the
// failing write happens inside libpng or libtiff, not at the close.
host::Image noise(std::int32_t width, std::int32_t height) {
    host::Image image = host::Image::blank(width, height);
    std::mt19937 random(7);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < image.bytesPerLine; ++x) image.row(y)[x] = static_cast<std::uint8_t>(random());
    }
    return image;
}

// /dev/full takes the file's creation and refuses every write with ENOSPC.
TEST(WriterErrors, AFullDiskIsReportedInTheSystemsWords) {
    const host::Image image = noise(1024, 512);
    const smptool::FileOutcome png =
        smptool::writeImage(builtModule(), "/dev/full", smptool::ImageFormat::Png, {}, image);
    EXPECT_FALSE(png.ok);
    EXPECT_NE(png.message.find(std::strerror(ENOSPC)), std::string::npos) << png.message;
    EXPECT_EQ(png.message.find("Write Error"), std::string::npos) << png.message;

    for (const smptool::Coding coding : {smptool::Coding::None, smptool::Coding::G4}) {
        smptool::WriteOptions options;
        options.coding = coding;
        const smptool::FileOutcome tiff =
            smptool::writeImage(builtModule(), "/dev/full", smptool::ImageFormat::Tiff, options, image);
        EXPECT_FALSE(tiff.ok);
        EXPECT_NE(tiff.message.find(std::strerror(ENOSPC)), std::string::npos) << tiff.message;
    }
}
#endif

}  // namespace
}  // namespace tarn::test
