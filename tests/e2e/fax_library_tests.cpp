// SPDX-License-Identifier: MIT
// The fax library's faxSave on real files, the stream a host offers it to
// carry, and the host's row functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/hostlib/memory_loader.h"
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

// What faxSave wrote after the 4-byte mark at the file's start.
class FaxOfferTest : public FaxLibraryTest {
protected:
    void TearDown() override { faxWithdrawCodedStream(); }
    std::vector<std::uint8_t> save(HostBitmap& bitmap, std::int32_t format) {
        const std::int32_t handle = open("offer.fax", KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC);
        EXPECT_EQ(krnDefaultWrite(handle, "HEAD", 4, 0), 4);
        EXPECT_EQ(faxSave(nullptr, handle, &bitmap, 0, format, 0, 0, 0, 0, 1, 0, 0), RESULT_OK);
        krnDefaultClose(handle, 0);
        const std::vector<std::uint8_t> file = readAll((folder.path() / "offer.fax").string());
        EXPECT_GE(file.size(), 4u);
        return {file.begin() + std::min<std::size_t>(4, file.size()), file.end()};
    }
    static std::vector<std::uint8_t> coded(const HostBitmap& bitmap, codec::CcittCoding coding) {
        std::vector<std::uint8_t> out;
        EXPECT_EQ(codec::encodeCcitt(coding, bitmap.bits, static_cast<std::size_t>(bitmap.bytesPerLine), bitmap.width,
                                     bitmap.height, codec::g3KForResolution(bitmap.yResolution), out),
                  codec::EncodeStatus::Ok);
        return out;
    }
    // Stands for a stream: faxSave never looks into it.
    const std::vector<std::uint8_t> offered{0x12, 0x34, 0x56};
};

TEST_F(FaxOfferTest, TheOfferedStreamIsWrittenOnceForItsBitmapAndFormat) {
    HostBitmap bitmap = threeRows(VIEW_TOP_DOWN);
    for (const std::int32_t format : {FMT_RAW_G3_1D, FMT_RAW_G3_2D, FMT_RAW_G4}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(faxOfferCodedStream(&bitmap, format, offered.data(), 3), RESULT_OK);
        EXPECT_EQ(save(bitmap, format), offered);
        // Used up: the next save codes the bitmap.
        EXPECT_EQ(save(bitmap, format), coded(bitmap, format == FMT_RAW_G4      ? codec::CcittCoding::G4
                                                      : format == FMT_RAW_G3_2D ? codec::CcittCoding::G3_2D
                                                                                : codec::CcittCoding::G3_1D));
        EXPECT_EQ(faxWithdrawCodedStream(), 1);
        EXPECT_EQ(faxWithdrawCodedStream(), 0);
    }
    krnFreeBitmap(&bitmap);
}

// An offer for anything but the bitmap and format saved is left alone: the
// bitmap is coded, and the offer is still there to withdraw, untaken.
TEST_F(FaxOfferTest, AnOfferForAnotherBitmapOrFormatIsIgnored) {
    HostBitmap bitmap = threeRows(VIEW_TOP_DOWN);
    const std::vector<std::uint8_t> g4 = coded(bitmap, codec::CcittCoding::G4);
    std::vector<std::uint8_t> otherBits(bitmap.bits, bitmap.bits + 12);
    struct Case {
        const char* label;
        void (*change)(HostBitmap& offeredFor, std::uint8_t* otherBits);
        std::int32_t format;
        std::int32_t size;
    };
    const Case cases[] = {
        {"another bitmap's rows", [](HostBitmap& b, std::uint8_t* other) { b.bits = other; }, FMT_RAW_G4, 3},
        {"another width", [](HostBitmap& b, std::uint8_t*) { b.width = 8; }, FMT_RAW_G4, 3},
        {"another height", [](HostBitmap& b, std::uint8_t*) { b.height = 2; }, FMT_RAW_G4, 3},
        {"another row length", [](HostBitmap& b, std::uint8_t*) { b.bytesPerLine = 8; }, FMT_RAW_G4, 3},
        {"another row order", [](HostBitmap& b, std::uint8_t*) { b.viewPerspective = VIEW_BOTTOM_UP; }, FMT_RAW_G4, 3},
        {"another format", [](HostBitmap&, std::uint8_t*) {}, FMT_RAW_G3_2D, 3},
        // 16 x 3 pixels cannot need 2 KiB: not the page's stream alone.
        {"an implausible size", [](HostBitmap&, std::uint8_t*) {}, FMT_RAW_G4, 2048},
    };
    const std::vector<std::uint8_t> large(2048, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostBitmap offeredFor = bitmap;
        c.change(offeredFor, otherBits.data());
        const std::uint8_t* data = c.size == 3 ? offered.data() : large.data();
        ASSERT_EQ(faxOfferCodedStream(&offeredFor, c.format, data, c.size), RESULT_OK);
        EXPECT_EQ(save(bitmap, FMT_RAW_G4), g4);
        EXPECT_EQ(faxWithdrawCodedStream(), 0);
    }
    // A withdrawn offer is gone.
    ASSERT_EQ(faxOfferCodedStream(&bitmap, FMT_RAW_G4, offered.data(), 3), RESULT_OK);
    EXPECT_EQ(faxWithdrawCodedStream(), 0);
    EXPECT_EQ(save(bitmap, FMT_RAW_G4), g4);
    krnFreeBitmap(&bitmap);
}

// The offer belongs to the thread that made it: a save on another thread
// codes its bitmap, and the offer waits for its own thread's save.
TEST_F(FaxOfferTest, AnotherThreadDoesNotSeeTheOffer) {
    HostBitmap bitmap = threeRows(VIEW_TOP_DOWN);
    ASSERT_EQ(faxOfferCodedStream(&bitmap, FMT_RAW_G4, offered.data(), 3), RESULT_OK);
    std::vector<std::uint8_t> elsewhere;
    std::int32_t withdrawnElsewhere = -1;
    std::thread other([&] {
        elsewhere = save(bitmap, FMT_RAW_G4);
        withdrawnElsewhere = faxWithdrawCodedStream();
    });
    other.join();
    EXPECT_EQ(elsewhere, coded(bitmap, codec::CcittCoding::G4));
    EXPECT_EQ(withdrawnElsewhere, 0);
    EXPECT_EQ(save(bitmap, FMT_RAW_G4), offered);
    EXPECT_EQ(faxWithdrawCodedStream(), 1);
    krnFreeBitmap(&bitmap);
}

TEST_F(FaxOfferTest, RefusesAnOfferItCouldNeverTake) {
    HostBitmap bitmap = threeRows(VIEW_TOP_DOWN);
    EXPECT_EQ(faxOfferCodedStream(nullptr, FMT_RAW_G4, offered.data(), 3), ERR_FILE_FORMAT);
    EXPECT_EQ(faxOfferCodedStream(&bitmap, FMT_RAW_G4, nullptr, 3), ERR_FILE_FORMAT);
    EXPECT_EQ(faxOfferCodedStream(&bitmap, FMT_RAW_G4, offered.data(), 0), ERR_FILE_FORMAT);
    EXPECT_EQ(faxOfferCodedStream(&bitmap, FMT_SMP_G4, offered.data(), 3), ERR_FILE_FORMAT);
    EXPECT_EQ(faxOfferCodedStream(&bitmap, FMT_RAW_PACKBITS, offered.data(), 3), ERR_FILE_FORMAT);
    // Nothing was offered.
    EXPECT_EQ(save(bitmap, FMT_RAW_G4), coded(bitmap, codec::CcittCoding::G4));
    EXPECT_EQ(faxWithdrawCodedStream(), 0);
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
