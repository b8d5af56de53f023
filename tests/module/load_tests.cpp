// SPDX-License-Identifier: MIT
// fltLoad against the recording kernel and a recording host: the order of
// its calls, the rows and flags it delivers, and what every failure returns
// and releases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/exports.h"
#include "module/fake_load_host.h"
#include "module/module_state.h"
#include "samples/smp_file_builder.h"

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An SMP file of `lines` rows of `bytesPerLine` bytes; row r holds bytes r*16 + column.
Bytes smpFile(std::uint16_t compression, std::int16_t bytesPerLine, std::int16_t lines, std::size_t extra = 0) {
    samples::SmpFields fields;
    fields.compression = compression;
    fields.bytesPerLine = bytesPerLine;
    fields.lines = lines;
    Bytes data;
    for (int r = 0; r < lines; ++r) {
        // Row 2, column 1 holds 2 * 16 + 1 = 33. Values stay distinct while a row has at most 16
        // bytes and the file at most 16 rows; past that they repeat.
        for (int c = 0; c < bytesPerLine; ++c) data.push_back(static_cast<std::uint8_t>(r * 16 + c));
    }
    // The extra bytes follow the image and are not counted in the header's line fields, so a test
    // can tell them from row data.
    data.resize(data.size() + extra, 0xEE);
    return samples::buildSmpFile(fields, data);
}

std::vector<std::string> kernelCalls() {
    std::vector<std::string> names;
    for (const Call& call : calls()) names.push_back(call.name);
    return names;
}

class LoadTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        tcxCurrent();  // the thread's context exists before the load
        // Making the context left calls in the log. Clearing them puts the load's first call at
        // index 0, which the tests that index the log rely on.
        clearCalls();
        resetCounters();
    }
    // Nothing the load made is left behind.
    static void expectAllReleased() {
        EXPECT_EQ(openHandles(), 0);
        EXPECT_EQ(liveBitmaps(), 0);
        EXPECT_EQ(liveBlocks(), 3);  // the thread's context: key, entry, context
        EXPECT_EQ(badFrees(), 0);
    }
};

TEST_F(LoadTest, AnUncompressedFileGoesThroughTheKernelInOrderAndEveryRowIsDelivered) {
    addFile("three.smp", smpFile(0, 3, 3));
    FakeLoadHost host("three.smp");
    host.rowLength = 4;  // rows padded to 4 bytes
    ASSERT_EQ(fltLoad(&host.request), RESULT_OK);

    // The positions matter below. After the palette, the descriptor and the open, 3 and 4 fetch
    // the header, 5 measures the file, 6 allocates the data, 9 reads it, 10 makes the bitmap, 11
    // allocates the row buffer and 12 to 14 fetch the rows. The bitmap and both buffers are
    // released before the file is closed.
    const std::vector<std::string> expected = {"krnSetPalette",  "krnInitBitmap",  "krnDefaultOpen",  "krnDefaultSeek",
                                               "krnDefaultRead", "krnDefaultSeek", "krnAlloc",        "krnDefaultSeek",
                                               "krnDefaultSeek", "krnDefaultRead", "krnCreateBitmap", "krnAlloc",
                                               "krnGetRow",      "krnGetRow",      "krnGetRow",       "krnFreeBitmap",
                                               "krnFree",        "krnFree",        "krnDefaultClose"};
    EXPECT_EQ(kernelCalls(), expected);

    const std::vector<Call> log = calls();
    const auto address = [](const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); };
    EXPECT_EQ(log[0].args[0], address(&host.target));
    EXPECT_EQ(log[0].args[2], 2);
    // The length is given because the expected bytes contain zeros, at which a string comparison
    // would stop. The first entry is white and the second black.
    EXPECT_EQ(std::memcmp(host.target.palette, "\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8), 0);
    EXPECT_EQ(host.target.paletteCount, 2);
    // The first argument is an address that the test cannot predict, so the comparison starts at
    // the second.
    EXPECT_EQ((std::vector<std::int64_t>(log[1].args.begin() + 1, log[1].args.end())),
              (std::vector<std::int64_t>{164, 0, 0, 0}));
    EXPECT_EQ(log[1].result, RESULT_OK);  // the empty descriptor, whatever the memory held
    EXPECT_EQ(log[2].text, "three.smp");
    EXPECT_EQ((std::vector<std::int64_t>(log[2].args.begin() + 1, log[2].args.end())),
              (std::vector<std::int64_t>{0, 0x100, 0}));
    EXPECT_EQ(log[3].args[1], 0);   // seek to the start
    EXPECT_EQ(log[4].args[2], 70);  // the header in one read
    EXPECT_EQ(log[5].args[2], 2);   // the size from the end
    // The file is 70 header bytes plus 3 rows of 3 bytes, 79 in all, which leaves 9.
    EXPECT_EQ(log[6].args[0], 9);   // the data: file size less 70
    EXPECT_EQ(log[8].args[1], 70);
    EXPECT_EQ(log[9].args[2], 9);  // the data in one read
    const std::vector<std::int64_t> create(log[10].args.begin() + 1, log[10].args.end());
    // The width of 24 is 3 bytes of 8 pixels, followed by the 3 lines. The last two values are the
    // block returned by the allocation at index 6 and its 9 bytes, so the bitmap is made from the
    // data buffer itself.
    EXPECT_EQ(create, (std::vector<std::int64_t>{164, 2, 24, 3, 1, 0, 0, 1, log[6].result, 9}));
    EXPECT_EQ(log[11].args[0], 4);  // one row buffer of the bitmap's bytes per line
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(log[12 + row].args[2], row);
        EXPECT_EQ(log[12 + row].args[3], 4);
    }

    ASSERT_EQ(host.rows.size(), 3u);
    // All rows carry 0x23. The first adds 0x04, giving 0x27, and the last adds 0x08, giving 0x2B.
    const std::int32_t flags[] = {0x27, 0x23, 0x2B};
    for (int row = 0; row < 3; ++row) {
        const DeliveredRow& delivered = host.rows[row];
        EXPECT_EQ(delivered.flags, flags[row]);
        EXPECT_EQ(delivered.index, row);
        EXPECT_EQ(delivered.count, 1);
        EXPECT_EQ(delivered.sinkContext, 0x7171);
        EXPECT_EQ(delivered.sinkUserValue, 0x5151);
        EXPECT_EQ(delivered.target, &host.target);
        // Row 2 starts at 32, so its bytes are 32, 33 and 34. The fourth byte is the zero padding
        // that takes 3 bytes up to the row length of 4.
        const auto base = static_cast<std::uint8_t>(row * 16);
        EXPECT_EQ(delivered.bytes,
                  (Bytes{base, static_cast<std::uint8_t>(base + 1), static_cast<std::uint8_t>(base + 2), 0}));
    }
    EXPECT_EQ(host.events, (std::vector<std::string>{"rowSink", "rowSink", "rowSink"}));
    expectAllReleased();
}

TEST_F(LoadTest, RowFlagsMarkTheFirstAndTheLastRow) {
    // Each list describes a file with as many rows as it has entries: 1, 2 and 4. A single row is
    // both first and last, so it has both marks: 0x23 + 0x04 + 0x08 = 0x2F.
    const std::vector<std::vector<std::int32_t>> expected = {{0x2F}, {0x27, 0x2B}, {0x27, 0x23, 0x23, 0x2B}};
    for (const auto& flags : expected) {
        addFile("rows.smp", smpFile(0, 4, static_cast<std::int16_t>(flags.size())));
        FakeLoadHost host("rows.smp");
        ASSERT_EQ(fltLoad(&host.request), RESULT_OK);
        std::vector<std::int32_t> seen;
        for (const DeliveredRow& row : host.rows) seen.push_back(row.flags);
        EXPECT_EQ(seen, flags);
    }
}

TEST_F(LoadTest, CodedDataGoesToTheMemoryLoaderWithTheCallbackInstalledAroundIt) {
    const std::pair<std::uint16_t, std::int32_t> codings[] = {
        {1, FMT_RAW_G3_1D}, {2, FMT_RAW_G3_2D}, {3, FMT_RAW_G4}, {5, FMT_RAW_PACKBITS}};
    for (const auto& [compression, format] : codings) {
        SCOPED_TRACE(compression);
        // 2 bytes by 3 lines plus 5 extra bytes make 11, the data size expected among the loader's
        // arguments below. The extra bytes are therefore passed on with the rest.
        addFile("coded.smp", smpFile(compression, 2, 3, 5));
        FakeLoadHost host("coded.smp");
        const RawInfoCallback hostCallback = host.installedCallback;
        const std::intptr_t hostUserValue = host.installedUserValue;
        ASSERT_EQ(fltLoad(&host.request), RESULT_OK);

        // The host's user value is fetched before the callback is replaced, and the second
        // setRawInfoCallback puts both back before the first row is delivered. A row sink thus
        // runs with the host's own callback in place.
        EXPECT_EQ(host.events, (std::vector<std::string>{"getRawInfoUserValue", "setRawInfoCallback", "loadFromMemory",
                                                         "setRawInfoCallback", "rowSink", "rowSink", "rowSink"}));
        EXPECT_EQ(host.installedCallback, hostCallback);
        EXPECT_EQ(host.installedUserValue, hostUserValue);
        // data, work bitmap, 164, 1, 0, data size (everything after the header), 0, 0
        EXPECT_EQ((std::vector<std::intptr_t>(host.loaderArgs.begin() + 2, host.loaderArgs.end())),
                  (std::vector<std::intptr_t>{164, 1, 0, 11, 0, 0}));
        const RawInfo& info = host.lastRawInfo;
        EXPECT_EQ(info.format, format);
        // The width comes from the header's 2 bytes per line, 2 * 8 = 16.
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.height, 3);
        EXPECT_EQ(info.bitsPerPixel, 1);
        // The header size is 0 because the memory handed over starts after the SMP header.
        EXPECT_EQ(info.headerSize, 0);
        EXPECT_EQ(info.rawOptions, 9);
        // These words must still hold the fill pattern, which shows that the callback leaves the
        // fields it does not own alone.
        for (std::int32_t word : {info.reserved0, info.reserved1[0], info.reserved1[1], info.reserved2[0]}) {
            EXPECT_EQ(word, 0x77777777);
        }
        EXPECT_EQ(count("krnCreateBitmap"), 1u);  // the fake loader's own
        expectAllReleased();
        // The log is emptied for the next coding, or the count of krnCreateBitmap calls would grow
        // with each pass.
        clearCalls();
    }
}

TEST_F(LoadTest, AFailingMemoryLoadIsReturnedAndTheHostCallbackIsBackInPlace) {
    addFile("coded.smp", smpFile(3, 2, 3));
    FakeLoadHost host("coded.smp");
    const RawInfoCallback hostCallback = host.installedCallback;
    // The value differs from ERR_FILE_READ itself, so the test can tell a result passed through
    // from one replaced by the load's own error.
    host.loaderResult = ERR_FILE_READ - 100;
    EXPECT_EQ(fltLoad(&host.request), ERR_FILE_READ - 100);
    EXPECT_EQ(host.installedCallback, hostCallback);
    EXPECT_EQ(host.installedUserValue, 0x5678);
    EXPECT_TRUE(host.rows.empty());
    expectAllReleased();
}

TEST_F(LoadTest, AnEmptyBitmapStillAsksForTheRowBufferAndDeliversNothing) {
    addFile("empty.smp", smpFile(3, 2, 3));
    FakeLoadHost host("empty.smp");
    host.loaderHeight = 0;
    EXPECT_EQ(fltLoad(&host.request), RESULT_OK);
    EXPECT_TRUE(host.rows.empty());
    // The two allocations are the data and the row buffer; a bitmap of height 0 adds none.
    EXPECT_EQ(count("krnAlloc"), 2u);

    addFile("empty.smp", smpFile(3, 2, 3));
    // A fresh host starts with no rows and no events, so the second load is judged on its own.
    FakeLoadHost again("empty.smp");
    again.loaderHeight = 0;
    failNth(Op::Alloc, 2);  // the data, then the row buffer: an empty bitmap has no storage
    EXPECT_EQ(fltLoad(&again.request), ERR_NO_MEMORY);
    expectAllReleased();
}

TEST_F(LoadTest, ARowSinkThatStopsEndsTheLoadWithItsAnswer) {
    addFile("five.smp", smpFile(0, 1, 5));
    FakeLoadHost host("five.smp");
    host.sinkFailsAtRow = 2;
    // The sink's answer is returned as it stands, whatever its value, and is not turned into an
    // error code of the load.
    host.sinkFailure = 0;
    EXPECT_EQ(fltLoad(&host.request), 0);
    // Rows 0, 1 and 2 reached the sink; the refused row is recorded as well.
    EXPECT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(count("krnGetRow"), 3u);  // row 3 is never fetched
    expectAllReleased();
}

// One failure, what fltLoad answers, and how many reads it made: the
// header's, then the data's (a compression code is judged only after it).
struct FailureCase {
    const char* name;
    Bytes file;
    // This is ignored when nth is 0, where the file itself causes the failure.
    Op op;
    int nth;  // 0: no injected fault
    std::int32_t result;
    std::size_t reads;
};

class LoadFailureTest : public LoadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailureTest, ReturnsItsResultAndReleasesEverything) {
    const FailureCase& c = GetParam();
    addFile("f.smp", c.file);
    // The missing case asks for a name that was never added. Converting to std::string compares
    // the text, not the two pointers.
    FakeLoadHost host(c.name == std::string("missing") ? "missing.smp" : "f.smp");
    if (c.nth > 0) failNth(c.op, c.nth);
    EXPECT_EQ(fltLoad(&host.request), c.result);
    EXPECT_EQ(count("krnDefaultRead"), c.reads);
    EXPECT_EQ(host.target.paletteCount, 2);  // the palette is always set
    // Each case fails before delivery begins, so the host must not have seen even one row.
    EXPECT_TRUE(host.rows.empty());
    expectAllReleased();
}

// For an uncompressed file, allocation 1 is the data, 2 the bitmap and 3 the row buffer. A file of
// 70 bytes has a full header but no data, and one of 40 bytes is refused by the same size check,
// so both stop after one read. The code 0xFFFF is -1 when taken as a signed 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    ::testing::Values(FailureCase{"missing", smpFile(0, 2, 2), Op::Open, 0, ERR_FILE_OPEN, 0},
                      FailureCase{"openFails", smpFile(0, 2, 2), Op::Open, 1, ERR_FILE_OPEN, 0},
                      FailureCase{"headerReadFails", smpFile(0, 2, 2), Op::Read, 1, ERR_FILE_READ, 1},
                      FailureCase{"seventyBytes", smpFile(0, 2, 0), Op::Read, 0, ERR_FILE_READ, 1},
                      FailureCase{"shorterThanAHeader", Bytes(40, 0), Op::Read, 0, ERR_FILE_READ, 1},
                      FailureCase{"noDataBuffer", smpFile(0, 2, 2), Op::Alloc, 1, ERR_NO_MEMORY, 1},
                      FailureCase{"dataReadFails", smpFile(0, 2, 2), Op::Read, 2, ERR_FILE_READ, 2},
                      FailureCase{"compressionFour", smpFile(4, 2, 2), Op::Read, 0, ERR_FILE_FORMAT, 2},
                      FailureCase{"compressionSix", smpFile(6, 2, 2), Op::Read, 0, ERR_FILE_FORMAT, 2},
                      FailureCase{"compressionNegative", smpFile(0xFFFF, 2, 2), Op::Read, 0, ERR_FILE_FORMAT, 2},
                      FailureCase{"bitmapCannotBeMade", smpFile(0, 2, 2), Op::Alloc, 2, ERR_NO_MEMORY, 2},
                      FailureCase{"noRowBuffer", smpFile(0, 2, 2), Op::Alloc, 3, ERR_NO_MEMORY, 2}),
    [](const ::testing::TestParamInfo<FailureCase>& named) { return named.param.name; });

TEST_F(LoadTest, DataShorterThanTheImageIsRefusedByTheKernelWithoutReadingPastIt) {
    Bytes file = smpFile(0, 4, 4);
    // The image needs 4 * 4 = 16 bytes and only 13 are left. The first three rows would still be
    // whole, yet none may be delivered.
    file.resize(file.size() - 3);
    addFile("short.smp", file);
    FakeLoadHost host("short.smp");
    EXPECT_EQ(fltLoad(&host.request), ERR_FILE_READ);
    EXPECT_TRUE(host.rows.empty());
    expectAllReleased();
}

TEST_F(LoadTest, BytesAfterTheImageBelongToTheData) {
    // The image takes 1 * 2 = 2 bytes, and the 30 extra ones bring the data to 32.
    addFile("long.smp", smpFile(0, 1, 2, 30));
    FakeLoadHost host("long.smp");
    host.rowLength = 4;
    ASSERT_EQ(fltLoad(&host.request), RESULT_OK);
    const std::vector<Call> log = calls();
    EXPECT_EQ(log[6].args[0], 32);  // krnAlloc of the data
    ASSERT_EQ(host.rows.size(), 2u);
    // Row 1 is its single byte, 1 * 16 + 0 = 16, followed by zero padding. None of the 0xEE bytes
    // after the image may show up in it.
    EXPECT_EQ(host.rows[1].bytes, (Bytes{16, 0, 0, 0}));
}

}  // namespace
}  // namespace tarn::test
