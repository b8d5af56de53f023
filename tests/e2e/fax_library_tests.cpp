// SPDX-License-Identifier: MIT
// The fax library's faxSave on real files, and the host's row functions.
#include <gtest/gtest.h>

#include <vector>

#include "support/temp_folder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/hostlib/row_functions.h"

namespace tarn::test {
namespace {

// A kernel bitmap of 16 x 3 whose top row is all black, stored `perspective`.
HostBitmap threeRows(std::int32_t perspective) {
    const std::vector<std::uint8_t> stored =
        perspective == VIEW_TOP_DOWN ? std::vector<std::uint8_t>{0xFF, 0xFF, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0}
                                     : std::vector<std::uint8_t>{0, 0, 0, 0, 0x0F, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    HostBitmap bitmap{};
    EXPECT_EQ(krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PADDED_ROWS, 16, 3, 1, 0, nullptr, perspective,
                              stored.data(), static_cast<std::int32_t>(stored.size())),
              RESULT_OK);
    bitmap.yResolution = 200;
    return bitmap;
}

class FaxLibraryTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::int32_t open(const std::string& name, std::int32_t access) {
        return krnDefaultOpen((folder.path() / name).string().c_str(), access, KRN_S_IWRITE, 0);
    }
};

TEST_F(FaxLibraryTest, WritesTheBitmapTopRowFirstFromTheHandlesPosition) {
    for (std::int32_t perspective : {VIEW_TOP_DOWN, VIEW_BOTTOM_UP}) {
        HostBitmap bitmap = threeRows(perspective);
        const std::int32_t handle = open("fax.g4", KRN_O_RDWR | KRN_O_CREAT);
        ASSERT_EQ(krnDefaultWrite(handle, "HEAD", 4, 0), 4);
        ASSERT_EQ(faxSave(nullptr, handle, &bitmap, 0, FMT_RAW_G4, 0, 0, 0, 0, 1, 0, 0), RESULT_OK);
        krnDefaultClose(handle, 0);
        krnFreeBitmap(&bitmap);

        const std::vector<std::uint8_t> file = readAll((folder.path() / "fax.g4").string());
        ASSERT_GT(file.size(), 4u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "HEAD");
        std::vector<std::uint8_t> rows(6, 0xAA);
        const codec::DecodeResult decoded =
            codec::decodeCcitt(codec::CcittCoding::G4, file.data() + 4, file.size() - 4, 16, 3, rows.data(), 2);
        EXPECT_EQ(decoded.status, codec::DecodeStatus::Ok);
        EXPECT_EQ(rows, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00})) << perspective;
        // Nothing after the stream: it ends with the end-of-block code.
        std::vector<std::uint8_t> expected;
        ASSERT_EQ(codec::encodeCcitt(codec::CcittCoding::G4, rows.data(), 2, 16, 3, 0, expected),
                  codec::EncodeStatus::Ok);
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 4, file.end()), expected);
    }
}

TEST_F(FaxLibraryTest, RefusesWhatItCannotWrite) {
    HostBitmap bitmap = threeRows(VIEW_TOP_DOWN);
    const std::int32_t handle = open("fax.g3", KRN_O_RDWR | KRN_O_CREAT);
    EXPECT_EQ(faxSave(nullptr, handle, &bitmap, 0, FMT_RAW_PACKBITS, 0, 0, 0, 0, 1, 0, 0), ERR_FILE_FORMAT);
    EXPECT_EQ(faxSave(nullptr, handle, &bitmap, 0, FMT_SMP_G4, 0, 0, 0, 0, 1, 0, 0), ERR_FILE_FORMAT);
    // Rows shorter than the width, which the encoder refuses as an argument:
    // a format error, not a lack of memory.
    HostBitmap narrow = bitmap;
    narrow.bytesPerLine = 1;
    EXPECT_EQ(faxSave(nullptr, handle, &narrow, 0, FMT_RAW_G4, 0, 0, 0, 0, 1, 0, 0), ERR_FILE_FORMAT);
    krnDefaultClose(handle, 0);
    // A handle that cannot be written: the short write is reported.
    const std::int32_t readOnly = open("fax.g3", KRN_O_RDONLY);
    EXPECT_EQ(faxSave(nullptr, readOnly, &bitmap, 0, FMT_RAW_G3_1D, 0, 0, 0, 0, 1, 0, 0), ERR_FILE_WRITE);
    krnDefaultClose(readOnly, 0);
    krnFreeBitmap(&bitmap);
}

// A descriptor whose rows do not add up is refused before a row is touched:
// each case would otherwise read outside the 12 bytes of storage (or, on the
// 32-bit target, size a copy by a product that wraps).
TEST_F(FaxLibraryTest, RefusesADescriptorWhoseRowsDoNotAddUp) {
    struct Case {
        const char* label;
        std::int32_t perspective;
        std::int32_t bytesPerLine;
        std::int32_t height;
        std::int32_t storageSize;
    };
    const Case cases[] = {
        {"rows shorter than the width", VIEW_TOP_DOWN, 1, 3, 12},
        {"negative row length", VIEW_BOTTOM_UP, -4, 3, 12},
        {"rows beyond the storage", VIEW_TOP_DOWN, 4, 30, 12},
        {"size that wraps in 32 bits", VIEW_BOTTOM_UP, 0x40000000, 8, 12},
        {"size beyond 32 bits, no storage size given", VIEW_TOP_DOWN, 0x40000000, 8, 0},
    };
    for (const Case& c : cases) {
        HostBitmap bitmap = threeRows(c.perspective);
        HostBitmap lie = bitmap;
        lie.bytesPerLine = c.bytesPerLine;
        lie.height = c.height;
        lie.storageSize = c.storageSize;
        const std::int32_t handle = open("lie.g4", KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC);
        EXPECT_EQ(faxSave(nullptr, handle, &lie, 0, FMT_RAW_G4, 0, 0, 0, 0, 1, 0, 0), ERR_FILE_FORMAT) << c.label;
        krnDefaultClose(handle, 0);
        EXPECT_TRUE(readAll((folder.path() / "lie.g4").string()).empty()) << c.label;
        krnFreeBitmap(&bitmap);
    }
    EXPECT_EQ(faxSave(nullptr, -1, nullptr, 0, FMT_RAW_G4, 0, 0, 0, 0, 1, 0, 0), ERR_FILE_FORMAT);
    // A host descriptor over its own rows that gives no storage size is fine.
    HostBitmap bitmap = threeRows(VIEW_TOP_DOWN);
    HostBitmap borrowed = bitmap;
    borrowed.storageSize = 0;
    borrowed.flags = 0;
    const std::int32_t handle = open("ok.g4", KRN_O_RDWR | KRN_O_CREAT);
    EXPECT_EQ(faxSave(nullptr, handle, &borrowed, 0, FMT_RAW_G4, 0, 0, 0, 0, 1, 0, 0), RESULT_OK);
    krnDefaultClose(handle, 0);
    krnFreeBitmap(&bitmap);
}

TEST(HostRowFunctions, TheColourRecordFollowsThePaletteAndEndRowsReleasesAll) {
    struct Case {
        std::vector<std::uint8_t> palette;
        std::uint8_t expected;
    };
    const Case cases[] = {{{}, 255},
                          {{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 255},
                          {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, 0},
                          {{0x10, 0x10, 0x10, 0, 0xF0, 0xF0, 0xF0, 0}, 0}};
    for (const Case& c : cases) {
        HostBitmap bitmap = threeRows(VIEW_BOTTOM_UP);
        if (!c.palette.empty()) krnSetPalette(&bitmap, c.palette.data(), 2);
        void* rowSource = nullptr;
        std::uint8_t* rowBuffer = nullptr;
        const std::uint8_t* colourInfo = nullptr;
        std::int32_t copy = 0;
        ASSERT_EQ(host::hostBeginRows(&bitmap, &rowSource, 0, &copy, &rowBuffer, 1, 0, 0, &colourInfo), RESULT_OK);
        EXPECT_EQ(colourInfo[COLOUR_INFO_DARK_BYTE], c.expected);
        EXPECT_EQ(static_cast<const std::int32_t*>(rowSource)[ROW_SOURCE_COUNT_FIELD], 3);
        // Rows in the order they are shown, whatever the storage order.
        ASSERT_EQ(host::hostGetRows(&bitmap, rowSource, rowBuffer, 0, 1, 0, 0, 0, colourInfo), RESULT_OK);
        EXPECT_EQ(rowBuffer[0], 0xFF);
        ASSERT_EQ(host::hostGetRows(&bitmap, rowSource, rowBuffer, 1, 1, 0, 0, 0, colourInfo), RESULT_OK);
        EXPECT_EQ(rowBuffer[0], 0x0F);
        EXPECT_EQ(host::hostGetRows(&bitmap, rowSource, rowBuffer, 3, 1, 0, 0, 0, colourInfo), ERR_FILE_READ);
        host::hostEndRows(&bitmap, &rowSource, &copy, &rowBuffer, &colourInfo);
        EXPECT_EQ(rowBuffer, nullptr);
        EXPECT_EQ(colourInfo, nullptr);
        krnFreeBitmap(&bitmap);
    }
}

}  // namespace
}  // namespace tarn::test
