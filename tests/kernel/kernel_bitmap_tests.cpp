// SPDX-License-Identifier: MIT
// TarnKrn's bitmap operations.
#include "abi/toolkit_abi.h"
#include "kernel/bitmap_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using tarn::test::patternBytes;
using tarn::test::pixelAt;
using Bytes = std::vector<std::uint8_t>;

// Checks the kernel calls that set up, fill, read, flip and free a HostBitmap descriptor. Most
// descriptors start as garbage, so a field the kernel forgets to set shows up. Pixel data goes in
// through krnCreateBitmap and comes back through krnGetRow, to be compared pixel by pixel or by
// the first byte of each row. A bitmap that owns its storage must be released with krnFreeBitmap,
// which has to accept descriptors that own nothing as well. Refused calls are checked both for
// their result code and for what they leave in the descriptor.
constexpr auto DESCRIPTOR_SIZE = static_cast<std::int32_t>(sizeof(HostBitmap));

// A descriptor full of garbage, to show what the kernel writes.
HostBitmap garbageBitmap() {
    HostBitmap bitmap;
    // Each 32-bit field becomes 0xABABABAB, which is negative when signed, and bits becomes a
    // non-null pointer. A zero or null found after a call was therefore written by the kernel.
    std::memset(&bitmap, 0xAB, sizeof bitmap);
    return bitmap;
}

// Both helpers round up to whole units: a width of 33 gives (33 + 7) / 8 = 5 bytes packed and (33
// + 31) / 32 * 4 = 8 bytes padded.
std::int32_t packedBytes(std::int32_t width) { return (width + 7) / 8; }
std::int32_t paddedBytes(std::int32_t width) { return (width + 31) / 32 * 4; }

// Passes the exact size of data as the number of bytes available, so the kernel knows where the
// source ends. On success the descriptor owns its storage and the caller has to free it.
std::int32_t createTopDown(HostBitmap& bitmap, std::int32_t layout, std::int32_t width, std::int32_t height,
                           const Bytes& data) {
    return krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, layout, width, height, 1, 0, nullptr, VIEW_TOP_DOWN, data.data(),
                           static_cast<std::int32_t>(data.size()));
}

// Reads a full stored row with its padding, as the buffer is bytesPerLine long. A row outside the
// bitmap makes krnGetRow return 0, which is reported as a failure here.
Bytes storedRow(const HostBitmap& bitmap, std::int32_t row) {
    Bytes bytes(static_cast<std::size_t>(bitmap.bytesPerLine));
    EXPECT_EQ(krnGetRow(&bitmap, bytes.data(), row, bitmap.bytesPerLine), bitmap.bytesPerLine);
    return bytes;
}

// A bitmap 8 pixels wide whose stored row r holds the byte r + 1.
HostBitmap numberedRows(std::int32_t height, std::int32_t viewPerspective) {
    Bytes data;
    for (std::int32_t row = 0; row < height; ++row) data.push_back(static_cast<std::uint8_t>(row + 1));
    HostBitmap bitmap = garbageBitmap();
    // A packed row of 8 pixels at 1 bit is one byte, so height is also the size of the data.
    EXPECT_EQ(krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, 8, height, 1, 0, nullptr,
                              viewPerspective, data.data(), height),
              RESULT_OK);
    // Returning copies the descriptor but not the pixels, so the caller's copy is the one to free,
    // and only once.
    return bitmap;
}

// Turns the row order into a list that is easy to compare: numberedRows(3, ...) gives 1, 2, 3, and
// the same bitmap with its rows reversed gives 3, 2, 1.
std::vector<int> firstBytes(const HostBitmap& bitmap) {
    std::vector<int> firsts;
    for (std::int32_t row = 0; row < bitmap.height; ++row) firsts.push_back(storedRow(bitmap, row)[0]);
    return firsts;
}

TEST(KernelBitmap, InitBitmapDescribesRowsPaddedToFourBytes) {
    // A row's bits are rounded up to a multiple of 32. At 1 bit, 1700 pixels need 54 words, or 216
    // bytes; 3 pixels at 24 bits are 72 bits, rounded to 96, or 12 bytes; 65 pixels at 2 bits are
    // 130 bits, rounded to 160, or 20 bytes.
    const struct {
        std::int32_t width;
        std::int32_t bpp;
        std::int32_t bytesPerLine;
    } cases[] = {{0, 1, 0}, {1, 1, 4},   {32, 1, 4}, {33, 1, 8}, {1700, 1, 216},
                 {5, 8, 8}, {3, 24, 12}, {7, 4, 4},  {1, 32, 4}, {65, 2, 20}};
    for (const auto& c : cases) {
        // A new garbage descriptor for each case keeps the values of one case from satisfying the
        // checks of the next.
        HostBitmap bitmap = garbageBitmap();
        ASSERT_EQ(krnInitBitmap(&bitmap, HOST_BITMAP_SIZE, c.width, 7, c.bpp), RESULT_OK);
        EXPECT_EQ(bitmap.bytesPerLine, c.bytesPerLine) << c.width << " pixels at " << c.bpp;
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, 7);
        EXPECT_EQ(bitmap.bitsPerPixel, c.bpp);
        EXPECT_EQ(bitmap.structSize, static_cast<std::uint32_t>(HOST_BITMAP_SIZE));
        EXPECT_EQ(bitmap.viewPerspective, VIEW_TOP_DOWN);
        EXPECT_EQ(bitmap.flags, 0u);
        EXPECT_EQ(bitmap.bits, nullptr);
        EXPECT_EQ(bitmap.storageSize, 0);
        EXPECT_EQ(bitmap.paletteCount, 0);
        EXPECT_EQ(bitmap.xResolution, 0);
        for (std::uint8_t entry : bitmap.palette) EXPECT_EQ(entry, 0);
        for (std::int32_t word : bitmap.reserved) EXPECT_EQ(word, 0);
    }
}

// The module readies its work descriptor with (0, 0, 0) before it knows the
// image; whatever the memory held, that must leave a descriptor that owns
// nothing, so that releasing it on an early exit frees nothing.
TEST(KernelBitmap, InitBitmapAtZeroSizeAndDepthGivesTheEmptyDescriptor) {
    HostBitmap bitmap = garbageBitmap();
    // The 0xAB fill leaves some bits clear. Setting them all makes sure the ownership bit is on
    // before the call, whichever bit it is.
    bitmap.flags = 0xFFFFFFFFu;
    ASSERT_EQ(krnInitBitmap(&bitmap, HOST_BITMAP_SIZE, 0, 0, 0), RESULT_OK);
    EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, 0u);
    EXPECT_EQ(bitmap.structSize, static_cast<std::uint32_t>(HOST_BITMAP_SIZE));
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(bitmap.bitsPerPixel, 0);
    EXPECT_EQ(bitmap.bytesPerLine, 0);
    EXPECT_EQ(bitmap.bits, nullptr);
    EXPECT_EQ(bitmap.storageSize, 0);
    // The descriptor held a wild pointer before the init call, so this release only works because
    // both the pointer and the ownership flag were cleared.
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
    // Depth 0 is the empty descriptor only: with a size it stays refused.
    HostBitmap sized = garbageBitmap();
    EXPECT_EQ(krnInitBitmap(&sized, HOST_BITMAP_SIZE, 8, 0, 0), ERR_FILE_FORMAT);
    EXPECT_EQ(krnInitBitmap(&sized, HOST_BITMAP_SIZE, 0, 8, 0), ERR_FILE_FORMAT);
    // A descriptor one byte too small is refused even with the zero arguments that are accepted
    // above.
    EXPECT_EQ(krnInitBitmap(&sized, DESCRIPTOR_SIZE - 1, 0, 0, 0), ERR_FILE_FORMAT);
    // The width is still the garbage value, so none of the three refused calls has written it.
    EXPECT_EQ(sized.width, garbageBitmap().width);
}

TEST(KernelBitmap, InitBitmapRefusesBadArgumentsWithoutWriting) {
    // Each case spoils one thing and keeps the rest valid. In the last one, INT32_MAX pixels of 4
    // bytes make a row of almost 8 GiB, which the signed 32-bit bytesPerLine cannot hold.
    const struct {
        const char* label;
        std::int32_t structSize, width, height, bpp;
    } cases[] = {
        {"descriptor too small", DESCRIPTOR_SIZE - 1, 8, 8, 1},
        {"negative width", DESCRIPTOR_SIZE, -1, 8, 1},
        {"negative height", DESCRIPTOR_SIZE, 8, -1, 1},
        {"no such depth", DESCRIPTOR_SIZE, 8, 8, 3},
        {"zero depth", DESCRIPTOR_SIZE, 8, 8, 0},
        {"row beyond 32 bits", DESCRIPTOR_SIZE, INT32_MAX, 1, 32},
    };
    for (const auto& c : cases) {
        HostBitmap bitmap = garbageBitmap();
        EXPECT_EQ(krnInitBitmap(&bitmap, c.structSize, c.width, c.height, c.bpp), ERR_FILE_FORMAT) << c.label;
        // Width stands in for the whole descriptor: had the kernel begun to fill it before
        // checking, the garbage value would be gone.
        EXPECT_EQ(bitmap.width, garbageBitmap().width) << c.label;
    }
    EXPECT_EQ(krnInitBitmap(nullptr, DESCRIPTOR_SIZE, 8, 8, 1), ERR_FILE_FORMAT);
}

TEST(KernelBitmap, SetPaletteCopiesEntriesAndChecksTheCount) {
    HostBitmap bitmap{};
    // Two palette entries of four bytes each.
    const std::uint8_t entries[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    ASSERT_EQ(krnSetPalette(&bitmap, entries, 2), RESULT_OK);
    EXPECT_EQ(bitmap.paletteCount, 2);
    EXPECT_EQ(std::memcmp(bitmap.palette, entries, sizeof entries), 0);
    // A null table is accepted as long as the count is 0, and the call drops the two entries set
    // before.
    EXPECT_EQ(krnSetPalette(&bitmap, nullptr, 0), RESULT_OK);
    EXPECT_EQ(bitmap.paletteCount, 0);
    // The array really holds 17 entries, so the refusal below comes from the count and not from a
    // table that is too short.
    const std::uint8_t many[17 * 4] = {};
    EXPECT_NE(krnSetPalette(&bitmap, many, 17), RESULT_OK);
    EXPECT_NE(krnSetPalette(&bitmap, many, -1), RESULT_OK);
    EXPECT_NE(krnSetPalette(&bitmap, nullptr, 1), RESULT_OK);
    EXPECT_NE(krnSetPalette(nullptr, entries, 1), RESULT_OK);
    EXPECT_EQ(bitmap.paletteCount, 0) << "refused calls change nothing";
}

TEST(KernelBitmap, CreateBitmapPlacesEveryPixelAndZeroesThePadding) {
    constexpr std::int32_t HEIGHT = 3;
    for (const std::int32_t layout : {KRN_SOURCE_PACKED_ROWS, KRN_SOURCE_PADDED_ROWS}) {
        // The widths lie on both sides of a byte boundary (7, 8, 9), just past a 32-bit boundary
        // (33), and far beyond both. At 33 a source row is 5 bytes packed or 8 padded, and either
        // way it must be stored as 8.
        for (const std::int32_t width : {1, 7, 8, 9, 33, 1700}) {
            SCOPED_TRACE(::testing::Message() << "layout " << layout << ", width " << width);
            const std::int32_t sourceRow = layout == KRN_SOURCE_PACKED_ROWS ? packedBytes(width) : paddedBytes(width);
            // Exactly the image's bytes on the heap: reading one more is an error under ASan.
            const Bytes data =
                patternBytes(static_cast<std::size_t>(sourceRow * HEIGHT), static_cast<std::uint32_t>(width));
            HostBitmap bitmap = garbageBitmap();
            ASSERT_EQ(createTopDown(bitmap, layout, width, HEIGHT, data), RESULT_OK);
            ASSERT_NE(bitmap.bits, nullptr);
            // The descriptor must hold a copy: the pixels may not depend on the caller's buffer
            // staying alive.
            EXPECT_NE(static_cast<const void*>(bitmap.bits), static_cast<const void*>(data.data()));
            EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, BITMAP_OWNS_STORAGE);
            EXPECT_EQ(bitmap.bytesPerLine, paddedBytes(width));
            EXPECT_EQ(bitmap.storageSize, bitmap.bytesPerLine * HEIGHT);
            EXPECT_EQ(bitmap.viewPerspective, VIEW_TOP_DOWN);
            for (std::int32_t row = 0; row < HEIGHT; ++row) {
                const Bytes stored = storedRow(bitmap, row);
                // Source rows are sourceRow bytes apart while stored rows are bytesPerLine apart,
                // so the source pointer has to step by its own row size.
                const std::uint8_t* source = data.data() + row * sourceRow;
                // Mismatches are counted rather than expected one by one, so that a broken row
                // gives one message and not up to 1700.
                std::size_t mismatches = 0, paddingSet = 0;
                for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                    mismatches += pixelAt(stored.data(), x) != pixelAt(source, x);
                }
                // Covers the bits from the end of the image to the end of the stored row, such as
                // bits 33 to 63 at a width of 33. The source has pattern noise in its own spare
                // bits, so copying whole bytes without masking the last one would fail here.
                for (std::size_t x = static_cast<std::size_t>(width); x < stored.size() * 8; ++x) {
                    paddingSet += pixelAt(stored.data(), x);
                }
                EXPECT_EQ(mismatches, 0u) << "row " << row;
                EXPECT_EQ(paddingSet, 0u) << "row " << row;
            }
            EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
        }
    }
}

TEST(KernelBitmap, CreateBitmapKeepsPaletteAndPerspective) {
    const std::uint8_t palette[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    // One row of 16 pixels takes exactly the two bytes passed below.
    const Bytes data = patternBytes(2, 1);
    HostBitmap bitmap = garbageBitmap();
    ASSERT_EQ(krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, 16, 1, 1, 2, palette, VIEW_BOTTOM_UP,
                              data.data(), 2),
              RESULT_OK);
    EXPECT_EQ(bitmap.viewPerspective, VIEW_BOTTOM_UP);
    EXPECT_EQ(bitmap.paletteCount, 2);
    EXPECT_EQ(std::memcmp(bitmap.palette, palette, sizeof palette), 0);
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
}

TEST(KernelBitmap, CreateBitmapWithShortDataFailsOwningNothing) {
    // Nine pixels take 2 bytes packed and 4 padded, so three rows need 6 or 12 bytes and the first
    // two cases offer 5 and 11. The last case claims the full 6 bytes, which leaves the null
    // pointer as the only reason to fail.
    const struct {
        const char* label;
        std::int32_t layout;
        std::int32_t available;  // bytes of data; the image needs 3 rows
        bool nullData;
    } cases[] = {
        {"packed, one byte short", KRN_SOURCE_PACKED_ROWS, 3 * 2 - 1, false},
        {"padded, one byte short", KRN_SOURCE_PADDED_ROWS, 3 * 4 - 1, false},
        {"packed, no data", KRN_SOURCE_PACKED_ROWS, 0, false},
        {"null data", KRN_SOURCE_PACKED_ROWS, 6, true},
    };
    for (const auto& c : cases) {
        const Bytes data = patternBytes(static_cast<std::size_t>(c.available), 7);
        HostBitmap bitmap = garbageBitmap();
        EXPECT_EQ(krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, c.layout, 9, 3, 1, 0, nullptr, VIEW_TOP_DOWN,
                                  c.nullData ? nullptr : data.data(), c.available),
                  ERR_FILE_READ)
            << c.label;
        EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, 0u) << c.label;
        EXPECT_EQ(bitmap.bits, nullptr) << c.label;
        // A caller may release the descriptor after a failed create without looking at it first.
        EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
    }
}

TEST(KernelBitmap, CreateBitmapRefusesBadArguments) {
    // The small images below need at most 8 bytes, so 64 rule out short data as the cause of a
    // refusal.
    const Bytes data = patternBytes(64, 3);
    // Rows of 65536 bytes times 16385 make 1073807360 bytes, which still fits a signed 32-bit
    // number, so that case meets the size limit itself. The case after it needs far more than 32
    // bits can count.
    const struct {
        const char* label;
        std::int32_t layout, width, height, bpp, paletteCount;
        std::int32_t result;
    } cases[] = {
        {"layout -1", -1, 8, 8, 1, 0, ERR_FILE_FORMAT},
        {"layout 3", 3, 8, 8, 1, 0, ERR_FILE_FORMAT},
        {"8 bits per pixel", KRN_SOURCE_PACKED_ROWS, 8, 1, 8, 0, ERR_FILE_FORMAT},
        {"0 bits per pixel", KRN_SOURCE_PACKED_ROWS, 8, 1, 0, 0, ERR_FILE_FORMAT},
        {"negative width", KRN_SOURCE_PACKED_ROWS, -8, 1, 1, 0, ERR_FILE_FORMAT},
        {"negative height", KRN_SOURCE_PACKED_ROWS, 8, -1, 1, 0, ERR_FILE_FORMAT},
        {"17 palette entries", KRN_SOURCE_PACKED_ROWS, 8, 1, 1, 17, ERR_FILE_FORMAT},
        {"palette count without entries", KRN_SOURCE_PACKED_ROWS, 8, 1, 1, 1, ERR_FILE_FORMAT},
        // 64 KiB rows, 16385 of them: just over the kernel's 1 GiB, refused before the data is looked at.
        {"storage over 1 GiB", KRN_SOURCE_PACKED_ROWS, 8 * 65536, 16385, 1, 0, ERR_NO_MEMORY},
        {"storage beyond 32 bits", KRN_SOURCE_PACKED_ROWS, INT32_MAX, INT32_MAX, 1, 0, ERR_NO_MEMORY},
    };
    for (const auto& c : cases) {
        HostBitmap bitmap = garbageBitmap();
        EXPECT_EQ(krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, c.layout, c.width, c.height, c.bpp, c.paletteCount,
                                  nullptr, VIEW_TOP_DOWN, data.data(), static_cast<std::int32_t>(data.size())),
                  c.result)
            << c.label;
        // A refused create still clears ownership and pointer, unlike a refused krnInitBitmap,
        // which leaves the descriptor as it was.
        EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, 0u) << c.label;
        EXPECT_EQ(bitmap.bits, nullptr) << c.label;
    }
    // The exception is a descriptor size that is too small: then nothing may be written, not even
    // to clear it.
    HostBitmap untouched = garbageBitmap();
    EXPECT_EQ(krnCreateBitmap(&untouched, DESCRIPTOR_SIZE - 1, KRN_SOURCE_PACKED_ROWS, 8, 1, 1, 0, nullptr, 1,
                              data.data(), 1),
              ERR_FILE_FORMAT);
    EXPECT_EQ(untouched.width, garbageBitmap().width);
    EXPECT_EQ(krnCreateBitmap(nullptr, DESCRIPTOR_SIZE, KRN_SOURCE_PACKED_ROWS, 8, 1, 1, 0, nullptr, 1, data.data(), 1),
              ERR_FILE_FORMAT);
}

TEST(KernelBitmap, CreateBitmapWithoutSourceDataIsWhiteAndReadsNothing) {
    HostBitmap bitmap = garbageBitmap();
    ASSERT_EQ(
        krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_NONE, 33, 3, 1, 0, nullptr, VIEW_TOP_DOWN, nullptr, 0),
        RESULT_OK);
    EXPECT_EQ(bitmap.bytesPerLine, 8);
    EXPECT_NE(bitmap.flags & BITMAP_OWNS_STORAGE, 0u);
    ASSERT_NE(bitmap.bits, nullptr);
    // Three rows of 8 bytes, all zero: a clear bit counts as white here, and no source was given
    // to read from.
    EXPECT_EQ(Bytes(bitmap.bits, bitmap.bits + 24), Bytes(24, 0));
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
}

TEST(KernelBitmap, CreateBitmapOfNoPixelsIsEmpty) {
    // An image without pixels needs no bytes, so null data is accepted here, although the same
    // null gives ERR_FILE_READ once there are pixels to fill.
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        HostBitmap bitmap = garbageBitmap();
        EXPECT_EQ(krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, width, height, 1, 0, nullptr,
                                  VIEW_TOP_DOWN, nullptr, 0),
                  RESULT_OK);
        EXPECT_EQ(bitmap.width, width);
        EXPECT_EQ(bitmap.height, height);
        EXPECT_EQ(bitmap.bits, nullptr);
        EXPECT_EQ(bitmap.storageSize, 0);
        EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, 0u);
        std::uint8_t buffer[4];
        // With width 0 and height 5, row 0 does exist but is 0 bytes long, so there is still
        // nothing to copy.
        EXPECT_EQ(krnGetRow(&bitmap, buffer, 0, 4), 0);
    }
}

TEST(KernelBitmap, GetRowCopiesAtMostOneRow) {
    // 40 pixels: 5 bytes of data, 8 stored per row.
    const Bytes data = patternBytes(10, 11);
    HostBitmap bitmap = garbageBitmap();
    ASSERT_EQ(createTopDown(bitmap, KRN_SOURCE_PACKED_ROWS, 40, 2, data), RESULT_OK);
    // A request is cut down to the 8 stored bytes, so asking for 100 gives 8. Rows -1 and 2 lie
    // outside the two rows, and a count of 0 or less copies nothing.
    const struct {
        std::int32_t row, byteCount, copied;
    } cases[] = {{0, 8, 8}, {1, 3, 3}, {1, 100, 8}, {0, 0, 0}, {-1, 8, 0}, {2, 8, 0}, {0, -1, 0}};
    for (const auto& c : cases) {
        std::uint8_t buffer[100];
        // The marker byte shows where the copy stopped. The buffer is much longer than a row, so a
        // copy of all 100 bytes would be seen and not overrun the buffer.
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(krnGetRow(&bitmap, buffer, c.row, c.byteCount), c.copied) << c.row << ", " << c.byteCount;
        // Row 1 starts 8 bytes into the storage. In the refused cases copied is 0, so the
        // comparison is empty and passes.
        EXPECT_EQ(std::memcmp(buffer, bitmap.bits + (c.row == 1 ? 8 : 0), static_cast<std::size_t>(c.copied)), 0);
        EXPECT_EQ(buffer[c.copied], 0xEE) << "nothing beyond the count is written";
    }
    std::uint8_t buffer[8];
    EXPECT_EQ(krnGetRow(&bitmap, nullptr, 0, 8), 0);
    EXPECT_EQ(krnGetRow(nullptr, buffer, 0, 8), 0);
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
}

TEST(KernelBitmap, ChangeViewPerspectiveInPlaceReversesRowsOnlyWhenTheOrderDiffers) {
    // Height 1 has nothing to swap, and odd heights have a middle row that must stay in place.
    for (const std::int32_t height : {1, 2, 3, 4}) {
        SCOPED_TRACE(height);
        HostBitmap bitmap = numberedRows(height, VIEW_BOTTOM_UP);
        std::vector<int> reversed;
        for (int row = height; row >= 1; --row) reversed.push_back(row);
        std::vector<int> ordered(reversed.rbegin(), reversed.rend());

        // A null destination asks for the change in the bitmap itself.
        ASSERT_EQ(krnChangeViewPerspective(nullptr, &bitmap, HOST_BITMAP_SIZE, VIEW_TOP_DOWN), RESULT_OK);
        EXPECT_EQ(bitmap.viewPerspective, VIEW_TOP_DOWN);
        EXPECT_EQ(firstBytes(bitmap), reversed);
        // Asking again for the order it already has must not flip the rows back.
        ASSERT_EQ(krnChangeViewPerspective(nullptr, &bitmap, HOST_BITMAP_SIZE, VIEW_TOP_DOWN), RESULT_OK);
        EXPECT_EQ(firstBytes(bitmap), reversed) << "already top-down";
        ASSERT_EQ(krnChangeViewPerspective(nullptr, &bitmap, HOST_BITMAP_SIZE, VIEW_BOTTOM_UP), RESULT_OK);
        EXPECT_EQ(bitmap.viewPerspective, VIEW_BOTTOM_UP);
        EXPECT_EQ(firstBytes(bitmap), ordered);
        // Any value but 1 means bottom-up: nothing to do.
        ASSERT_EQ(krnChangeViewPerspective(nullptr, &bitmap, HOST_BITMAP_SIZE, 7), RESULT_OK);
        EXPECT_EQ(firstBytes(bitmap), ordered);
        EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
    }
    HostBitmap bitmap = numberedRows(2, VIEW_BOTTOM_UP);
    EXPECT_EQ(krnChangeViewPerspective(nullptr, &bitmap, DESCRIPTOR_SIZE - 1, VIEW_TOP_DOWN), ERR_FILE_FORMAT);
    EXPECT_EQ(krnChangeViewPerspective(nullptr, nullptr, DESCRIPTOR_SIZE, VIEW_TOP_DOWN), ERR_FILE_FORMAT);
    // The refused call with the short size came before any row was moved.
    EXPECT_EQ(firstBytes(bitmap), (std::vector<int>{1, 2}));
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
}

TEST(KernelBitmap, ChangeViewPerspectiveIntoADestinationMakesAnOwnedCopy) {
    HostBitmap source = numberedRows(3, VIEW_TOP_DOWN);
    HostBitmap copy = garbageBitmap();
    // The destination starts as garbage, so the call has to fill it without acting on its old
    // pointer or flags.
    ASSERT_EQ(krnChangeViewPerspective(&copy, &source, HOST_BITMAP_SIZE, VIEW_BOTTOM_UP), RESULT_OK);
    EXPECT_NE(copy.bits, source.bits);
    EXPECT_EQ(copy.flags & BITMAP_OWNS_STORAGE, BITMAP_OWNS_STORAGE);
    EXPECT_EQ(copy.viewPerspective, VIEW_BOTTOM_UP);
    EXPECT_EQ(copy.width, 8);
    EXPECT_EQ(copy.storageSize, source.storageSize);
    EXPECT_EQ(firstBytes(copy), (std::vector<int>{3, 2, 1}));
    // The source keeps both its rows and its perspective; only the copy is reversed.
    EXPECT_EQ(firstBytes(source), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(source.viewPerspective, VIEW_TOP_DOWN);
    // Each descriptor owns storage of its own, so both have to be freed.
    EXPECT_EQ(krnFreeBitmap(&copy), RESULT_OK);
    EXPECT_EQ(krnFreeBitmap(&source), RESULT_OK);
}

TEST(KernelBitmap, FreeBitmapReleasesOnlyOwnedStorage) {
    HostBitmap owned = numberedRows(2, VIEW_TOP_DOWN);
    ASSERT_EQ(krnFreeBitmap(&owned), RESULT_OK);
    EXPECT_EQ(owned.bits, nullptr);
    EXPECT_EQ(owned.storageSize, 0);
    EXPECT_EQ(owned.flags & BITMAP_OWNS_STORAGE, 0u);
    // The first release cleared the pointer and the flag, so there is nothing left to free twice.
    EXPECT_EQ(krnFreeBitmap(&owned), RESULT_OK) << "a second release is harmless";

    // Storage the descriptor merely points at is not the kernel's to free.
    std::uint8_t outside[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    HostBitmap borrowed{};
    // Init leaves the ownership flag off, and setting bits by hand does not turn it on. Two rows
    // of 32 pixels at 1 bit take 4 bytes each, which matches the 8 bytes of the array.
    ASSERT_EQ(krnInitBitmap(&borrowed, HOST_BITMAP_SIZE, 32, 2, 1), RESULT_OK);
    borrowed.bits = outside;
    borrowed.storageSize = 8;
    ASSERT_EQ(krnFreeBitmap(&borrowed), RESULT_OK);
    // The pointer is dropped even though the memory behind it is left alone.
    EXPECT_EQ(borrowed.bits, nullptr);
    EXPECT_EQ(outside[7], 8);
    EXPECT_NE(krnFreeBitmap(nullptr), RESULT_OK);
}

}  // namespace
