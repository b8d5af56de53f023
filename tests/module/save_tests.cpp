// SPDX-License-Identifier: MIT
// fltSave against the recording kernel and fax library and a recording host:
// the header it builds, what it changes in the caller's records, the rows it
// writes, and what every failure returns and leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/exports.h"
#include "module/fake_save_host.h"
#include "module/module_state.h"
#include "samples/smp_file_builder.h"

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `height` rows of `rowBytes` bytes; row r starts with r and counts up.
std::vector<Bytes> image(std::int32_t rowBytes, std::int32_t height) {
    std::vector<Bytes> rows;
    // Only the row index and the column decide a byte, so tests can work out a row's content
    // without keeping the image.
    for (std::int32_t r = 0; r < height; ++r) {
        Bytes row(static_cast<std::size_t>(rowBytes));
        // The sum is cut to one byte and wraps at 256: row 2999 starts with 183, and rows 256
        // apart are identical.
        for (std::int32_t c = 0; c < rowBytes; ++c) row[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(r + c);
        rows.push_back(row);
    }
    return rows;
}

// The file fltSave should write: the independent builder's header, then the
// first `bytesPerLine` bytes of each row.
Bytes expectedFile(std::uint16_t compression, std::int16_t bytesPerLine, const std::vector<Bytes>& rows,
                   std::int16_t xResolution, std::int16_t yResolution, std::int16_t lines) {
    samples::SmpFields fields;
    fields.compression = compression;
    fields.bytesPerLine = bytesPerLine;
    fields.lines = lines;
    fields.xResolution = xResolution;
    fields.yResolution = yResolution;
    Bytes data;
    // Only compression 0 brings row data. For the fax codes the result is the header alone, and
    // the test appends the bytes it expects from the fax library.
    if (compression == 0) {
        // A source row may be longer than the saved line: 1700 pixels take 213 bytes, of which 212
        // are kept. Each row must hold at least `bytesPerLine` bytes, or the end iterator passes
        // the row's end.
        for (const Bytes& row : rows) data.insert(data.end(), row.begin(), row.begin() + bytesPerLine);
    }
    return samples::buildSmpFile(fields, data);
}

// Matches whole event strings, so "getRows 2" does not count "getRows 20".
std::size_t countOf(const std::vector<std::string>& events, const std::string& name) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), name));
}

// Fixture for the save tests. The call log is cleared as the last step of set-up, so in a test
// that does not clear it again log[0] is the first call recorded after set-up.
class SaveTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        tcxCurrent();
        clearCalls();
    }
    // Cuts the log down to the file calls, the fax call and the change of row order, in the order
    // they were made. Other recorded calls are dropped, so a test can compare the whole sequence
    // exactly.
    static std::vector<std::string> fileCalls() {
        std::vector<std::string> names;
        for (const Call& call : calls()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (call.name.rfind("krnDefault", 0) == 0 || call.name == "faxSave" ||
                call.name == "krnChangeViewPerspective") {
                names.push_back(call.name);
            }
        }
        return names;
    }
    // Equal counts also hold when neither function was called, so a test that needs the delivery
    // to have started must check the events itself.
    static void expectClosedAndEnded(const FakeSaveHost& host) {
        EXPECT_EQ(openHandles(), 0);
        EXPECT_EQ(countOf(host.events, "beginRows"), countOf(host.events, "endRows"));
    }
};

TEST_F(SaveTest, AnUncompressedSaveWritesTheHeaderThenEveryRow) {
    // A row of 1700 pixels needs 212.5 bytes, so the host supplies 213 while only the 212 full
    // ones are saved.
    FakeSaveHost host("out.smp", FMT_SMP, 1700, image(213, 3000));
    ASSERT_EQ(fltSave(&host.request), RESULT_OK);

    const Bytes file = fileBytes("out.smp");
    // 70 header bytes plus 3000 rows of 212 bytes: 70 + 636000 = 636070.
    EXPECT_EQ(file.size(), 636070u);
    EXPECT_EQ(file, expectedFile(0, 212, host.rows, 300, 200, 3000));
    // The save changes the caller's own bitmap: 1700 / 8 gives 212 whole bytes, and 212 * 8 =
    // 1696, so the last 4 pixels are dropped.
    EXPECT_EQ(host.bitmap.width, 1696);
    EXPECT_EQ(host.request.format, FMT_SMP);

    const std::vector<Call> log = calls();
    // Fatal on purpose, because the fixed indices below would read past the end of a shorter log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].name, "krnDefaultOpen");
    EXPECT_EQ(log[0].text, "out.smp");
    EXPECT_EQ(log[0].args[1], 0x0102);
    EXPECT_EQ(log[0].args[2], 0x0080);
    EXPECT_EQ(log[1].name, "krnDefaultSeek");
    EXPECT_EQ((std::vector<std::int64_t>{log[1].args[1], log[1].args[2]}), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(log[2].name, "krnDefaultWrite");
    EXPECT_EQ(log[2].args[2], 70);  // the header in one write
    EXPECT_EQ(log.back().name, "krnDefaultClose");
    std::size_t rowWrites = 0;
    // Starts after the open, the seek and the header write, and stops before the close. Any other
    // recorded call in between fails the name check, so each row must be exactly one write.
    for (std::size_t i = 3; i + 1 < log.size(); ++i) {
        EXPECT_EQ(log[i].name, "krnDefaultWrite");
        EXPECT_EQ(log[i].args[2], 212);
        ++rowWrites;
    }
    EXPECT_EQ(rowWrites, 3000u);

    // One beginRows, 3000 getRows and one endRows. Event i is therefore the request for row i - 1,
    // which the indices 1 and 3000 below rely on.
    ASSERT_EQ(host.events.size(), 3002u);
    EXPECT_EQ(host.events.front(), "beginRows");
    EXPECT_EQ(host.events[1], "getRows 0");
    EXPECT_EQ(host.events[3000], "getRows 2999");
    EXPECT_EQ(host.events.back(), "endRows");
    // beginRows and endRows get the address of a copy of saveValueB; getRows
    // gets the request's own value (the fake beginRows scribbles on its copy).
    EXPECT_NE(host.beginArgs[1], reinterpret_cast<std::intptr_t>(&host.request.saveValueB));
    EXPECT_EQ(host.beginArgs[2], 0xB2);
    EXPECT_EQ((std::vector<std::intptr_t>(host.beginArgs.begin() + 3, host.beginArgs.end())),
              (std::vector<std::intptr_t>{0xA1, 1, 0xC3, 0xD4}));
    // endRows must see the same copy that beginRows was given, so whatever the host stored there
    // is still at hand when the delivery ends.
    EXPECT_EQ(host.endArgs[1], host.beginArgs[1]);
    EXPECT_EQ(host.getArgs, (std::vector<std::intptr_t>{1, 0xB2, 0xC3, 0xD4}));
    expectClosedAndEnded(host);
}

TEST_F(SaveTest, AFaxSaveRewritesTheFormatAndHandsTheRoundedBitmapToTheFaxLibrary) {
    const std::pair<std::int32_t, std::int32_t> formats[] = {
        {FMT_SMP_G3_1D, FMT_RAW_G3_1D}, {FMT_SMP_G3_2D, FMT_RAW_G3_2D}, {FMT_SMP_G4, FMT_RAW_G4}};
    // Goes up by one with each pair, so the order of the list matters: 1 belongs to G3_1D, 2 to
    // G3_2D and 3 to G4.
    std::uint16_t compression = 1;
    for (const auto& [format, raw] : formats) {
        SCOPED_TRACE(format);
        clearCalls();
        // The fake fax library writes these two bytes to the open file and answers RESULT_OK. That
        // is the second krnDefaultWrite in the expected sequence.
        setFaxSaveBehaviour({0xC0, 0xDE}, RESULT_OK);
        FakeSaveHost host("fax.smp", format, 1700, image(213, 3000));
        host.bitmap.viewPerspective = VIEW_BOTTOM_UP;  // the fax path leaves the row order alone
        ASSERT_EQ(fltSave(&host.request), RESULT_OK);
        EXPECT_EQ(host.request.format, raw);
        EXPECT_EQ(host.bitmap.width, 1696);
        EXPECT_EQ(host.bitmap.viewPerspective, VIEW_BOTTOM_UP);
        // The host's row functions stay unused here, because the fax library is handed the bitmap
        // itself.
        EXPECT_TRUE(host.events.empty());
        EXPECT_EQ(fileCalls(), (std::vector<std::string>{"krnDefaultOpen", "krnDefaultSeek", "krnDefaultWrite",
                                                         "faxSave", "krnDefaultWrite", "krnDefaultClose"}));
        const std::vector<Call> log = calls();
        const Call& fax = *std::find_if(log.begin(), log.end(), [](const Call& c) { return c.name == "faxSave"; });
        // The log keeps pointer arguments as 64-bit integers, so an address has to be converted
        // the same way before it can be compared.
        const auto address = [](const void* p) {
            return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
        };
        EXPECT_EQ(fax.args[0], address(&host.request));
        EXPECT_EQ(fax.args[1], log[0].result);  // the open handle
        EXPECT_EQ(fax.args[2], address(&host.bitmap));
        // The format among these is already the raw code and the width already 1696, so both
        // changes to the caller's records must be made before faxSave is called.
        EXPECT_EQ((std::vector<std::int64_t>(fax.args.begin() + 3, fax.args.end())),
                  (std::vector<std::int64_t>{0xA1, raw, 0xB2, 0xC3, 0xD4, 0, 1, 0, 0, 1696, 3000}));
        // The header says what the file holds; the image size is the uncompressed one.
        Bytes expected = expectedFile(compression, 212, host.rows, 300, 200, 3000);
        expected.insert(expected.end(), {0xC0, 0xDE});
        EXPECT_EQ(fileBytes("fax.smp"), expected);
        EXPECT_EQ(openHandles(), 0);
        ++compression;
    }
}

TEST_F(SaveTest, RowsAreInvertedWhenTheirZeroBitsAreDark) {
    // 126 and 127 lie on either side of the limit: a dark byte of 126 still inverts the rows, 127
    // does not.
    const std::pair<std::uint8_t, bool> cases[] = {{0, true}, {126, true}, {127, false}, {255, false}};
    for (const auto& [colour, inverted] : cases) {
        SCOPED_TRACE(int{colour});
        // Sixteen pixels fill two bytes. The third byte of each row, 0x77, is surplus and must not
        // reach the file in either case.
        FakeSaveHost host("inv.smp", FMT_SMP, 16, {{0x0F, 0xA5, 0x77}, {0x00, 0xFF, 0x77}});
        host.colourInfo[COLOUR_INFO_DARK_BYTE] = colour;
        ASSERT_EQ(fltSave(&host.request), RESULT_OK);
        const Bytes file = fileBytes("inv.smp");
        const Bytes data(file.begin() + 70, file.end());
        // Inverting flips every bit: 0x0F becomes 0xF0, 0xA5 becomes 0x5A, and 0x00 and 0xFF
        // change places.
        EXPECT_EQ(data, inverted ? (Bytes{0xF0, 0x5A, 0xFF, 0x00}) : (Bytes{0x0F, 0xA5, 0x00, 0xFF}));
    }
}

TEST_F(SaveTest, AnUncompressedSaveTurnsABottomUpBitmapTopDownFirst) {
    // Eight pixels take one byte, and each stored row is padded to four, so the second row begins
    // at offset 4.
    const Bytes stored = {0x11, 0, 0, 0, 0x22, 0, 0, 0};  // bottom row first
    FakeSaveHost host("flip.smp", FMT_SMP, 8, {{0x22}, {0x11}});
    // Gives the host's bitmap real storage for the save to reorder. The test owns it and releases
    // it with krnFreeBitmap below.
    ASSERT_EQ(krnCreateBitmap(&host.bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PADDED_ROWS, 8, 2, 1, 0, nullptr,
                              VIEW_BOTTOM_UP, stored.data(), 8),
              RESULT_OK);
    // Drops what creating the bitmap recorded, so that the log and the counts below describe the
    // save alone.
    clearCalls();
    ASSERT_EQ(fltSave(&host.request), RESULT_OK);
    const std::vector<Call> log = calls();
    EXPECT_EQ(count("krnChangeViewPerspective"), 1u);
    const auto change =
        std::find_if(log.begin(), log.end(), [](const Call& c) { return c.name == "krnChangeViewPerspective"; });
    EXPECT_EQ(change->args[0], 0);
    EXPECT_EQ(change->args[2], HOST_BITMAP_SIZE);
    EXPECT_EQ(change->args[3], 1);
    EXPECT_EQ(host.bitmap.viewPerspective, VIEW_TOP_DOWN);
    EXPECT_EQ(host.bitmap.bits[0], 0x22);  // reordered in place
    krnFreeBitmap(&host.bitmap);

    clearCalls();
    // This host's bitmap is left as the fake sets it up, not bottom-up, so the save has no row
    // order to change.
    FakeSaveHost topDown("flat.smp", FMT_SMP, 8, {{0x22}});
    ASSERT_EQ(fltSave(&topDown.request), RESULT_OK);
    EXPECT_EQ(count("krnChangeViewPerspective"), 0u);
}

TEST_F(SaveTest, TheRowCountIsReadBeforeEveryRowAndNoRowsWritesTheHeaderAlone) {
    FakeSaveHost shrinking("shrink.smp", FMT_SMP, 8, image(1, 5));
    // The height drops from 5 to 2 once row 0 has been delivered, so only row 1 follows: 70 + 2
    // one-byte rows = 72 bytes. A count read once at the start would give 75.
    shrinking.countAfterFirstRow = 2;
    ASSERT_EQ(fltSave(&shrinking.request), RESULT_OK);
    EXPECT_EQ(fileBytes("shrink.smp").size(), 72u);

    FakeSaveHost none("none.smp", FMT_SMP, 8, {});
    ASSERT_EQ(fltSave(&none.request), RESULT_OK);
    // Even without rows the delivery is started and ended once.
    EXPECT_EQ(none.events, (std::vector<std::string>{"beginRows", "endRows"}));
    EXPECT_EQ(fileBytes("none.smp").size(), 70u);
}

TEST_F(SaveTest, ASaveOverALongerFileLeavesNoStaleBytes) {
    // The new file is only 70 + 3 * 2 = 76 bytes long, so any remainder of the 5000 old ones would
    // show in the comparison.
    addFile("old.smp", Bytes(5000, 0xEE));
    FakeSaveHost host("old.smp", FMT_SMP, 16, image(2, 3));
    ASSERT_EQ(fltSave(&host.request), RESULT_OK);
    EXPECT_EQ(fileBytes("old.smp"), expectedFile(0, 2, host.rows, 300, 200, 3));
}

TEST_F(SaveTest, HostRowFunctionFailuresEndTheDeliveryAndKeepWhatWasWritten) {
    FakeSaveHost refused("begin.smp", FMT_SMP, 8, image(1, 4));
    // The host's own error code is returned unchanged. endRows is called even though beginRows
    // refused, and the header, written earlier, stays in the file.
    refused.beginResult = -42;
    EXPECT_EQ(fltSave(&refused.request), -42);
    EXPECT_EQ(refused.events, (std::vector<std::string>{"beginRows", "endRows"}));
    EXPECT_EQ(fileBytes("begin.smp").size(), 70u);
    expectClosedAndEnded(refused);

    FakeSaveHost failing("get.smp", FMT_SMP, 8, image(1, 8));
    // Rows 0 to 4 are delivered and written before the request for row 5 fails. Each row is a
    // single byte equal to its index, so the file's data must read 0, 1, 2, 3, 4.
    failing.getRowsFailsAt = 5;
    failing.getRowsFailure = -43;
    EXPECT_EQ(fltSave(&failing.request), -43);
    EXPECT_EQ(failing.events.back(), "endRows");
    EXPECT_EQ(countOf(failing.events, "getRows 6"), 0u);
    const Bytes file = fileBytes("get.smp");
    EXPECT_EQ(Bytes(file.begin() + 70, file.end()), (Bytes{0, 1, 2, 3, 4}));
    expectClosedAndEnded(failing);
}

TEST_F(SaveTest, ShortWritesAreFileWriteErrors) {
    FakeSaveHost header("h.smp", FMT_SMP, 8, image(1, 3));
    failNth(Op::Write, 1);
    EXPECT_EQ(fltSave(&header.request), ERR_FILE_WRITE);
    EXPECT_TRUE(header.events.empty());  // no row function once the header failed
    EXPECT_EQ(openHandles(), 0);

    FakeSaveHost faxHeader("hf.smp", FMT_SMP_G4, 8, image(1, 3));
    clearCalls();
    failNth(Op::Write, 1);
    EXPECT_EQ(fltSave(&faxHeader.request), ERR_FILE_WRITE);
    // The header goes out before the fax library is called, so a failed header write must end the
    // save without reaching it.
    EXPECT_EQ(count("faxSave"), 0u);

    FakeSaveHost row("r.smp", FMT_SMP, 8, image(1, 3));
    failNth(Op::Write, 3);  // the header, row 0, then row 1
    EXPECT_EQ(fltSave(&row.request), ERR_FILE_WRITE);
    EXPECT_EQ(row.events.back(), "endRows");
    // Row 1 was fetched but could not be written, so row 2 must not be asked for, while endRows is
    // still due.
    EXPECT_EQ(countOf(row.events, "getRows 2"), 0u);
    expectClosedAndEnded(row);
}

// A stream the host offers the fax library changes nothing the module
// does: the same calls in the same order, the same header; only the bytes
// the fax library writes are the offered ones, when the bitmap it is handed
// is the one offered for. The module cuts a width to whole bytes first, so
// an offer for a width between them is never taken.
TEST_F(SaveTest, AnOfferedStreamChangesNoneOfTheModulesCalls) {
    const std::pair<std::int32_t, bool> widths[] = {{1696, true}, {1700, false}};
    for (const auto& [width, taken] : widths) {
        SCOPED_TRACE(width);
        clearCalls();
        setFaxSaveBehaviour({0xC0, 0xDE}, RESULT_OK);
        FakeSaveHost host("carried.smp", FMT_SMP_G4, width, image(213, 3000));
        const Bytes offered{0x01, 0x02, 0x03};
        // The offer is made while the bitmap still has its uncut width. For 1700 the save then
        // hands over a bitmap 1696 wide, which no longer matches.
        ASSERT_EQ(faxOfferCodedStream(&host.bitmap, FMT_RAW_G4, offered.data(), 3), RESULT_OK);
        ASSERT_EQ(fltSave(&host.request), RESULT_OK);
        // The return value tells whether the fax library used the offer: 1 when it was taken, 0
        // when it was not.
        EXPECT_EQ(faxWithdrawCodedStream(), taken ? 1 : 0);
        EXPECT_EQ(host.request.format, FMT_RAW_G4);
        EXPECT_EQ(host.bitmap.width, 1696);
        EXPECT_TRUE(host.events.empty());
        EXPECT_EQ(fileCalls(), (std::vector<std::string>{"krnDefaultOpen", "krnDefaultSeek", "krnDefaultWrite",
                                                         "faxSave", "krnDefaultWrite", "krnDefaultClose"}));
        // The header of a G4 file (compression 3), then what the fax library wrote.
        Bytes expected = expectedFile(3, 212, host.rows, 300, 200, 3000);
        const Bytes written = taken ? offered : Bytes{0xC0, 0xDE};
        expected.insert(expected.end(), written.begin(), written.end());
        EXPECT_EQ(fileBytes("carried.smp"), expected);
        EXPECT_EQ(openHandles(), 0);
    }
}

TEST_F(SaveTest, TheFaxLibrarysResultIsTheSavesResult) {
    // The fax library writes nothing here and fails with a code of its own, which must come back
    // unchanged and with the file closed.
    setFaxSaveBehaviour({}, -77);
    FakeSaveHost host("f.smp", FMT_SMP_G3_2D, 8, image(1, 3));
    EXPECT_EQ(fltSave(&host.request), -77);
    EXPECT_EQ(openHandles(), 0);
}

TEST_F(SaveTest, OtherFormatCodesChangeNothingAndCreateNoFile) {
    // The raw codes are refused too, although a fax save itself puts them into the request.
    for (std::int32_t format : {FMT_RAW_G3_1D, FMT_RAW_G4, FMT_RAW_PACKBITS, 260, 0, -1}) {
        SCOPED_TRACE(format);
        FakeSaveHost host("no.smp", format, 1700, image(213, 2));
        EXPECT_EQ(fltSave(&host.request), ERR_FILE_FORMAT);
        EXPECT_EQ(host.request.format, format);
        EXPECT_EQ(host.bitmap.width, 1700);
        EXPECT_FALSE(hasFile("no.smp"));
    }
    // A request an earlier fax save rewrote is not saved again.
    FakeSaveHost twice("twice.smp", FMT_SMP_G4, 16, image(2, 2));
    // This save leaves FMT_RAW_G4 in the request, a code the loop above shows to be refused. A
    // caller must set the format again before reusing a request.
    ASSERT_EQ(fltSave(&twice.request), RESULT_OK);
    EXPECT_EQ(fltSave(&twice.request), ERR_FILE_FORMAT);
}

TEST_F(SaveTest, AFileThatCannotBeCreatedComesAfterTheHeaderChanges) {
    FakeSaveHost host("c.smp", FMT_SMP_G3_1D, 1700, image(213, 2));
    failNth(Op::Open, 1);
    EXPECT_EQ(fltSave(&host.request), ERR_FILE_CREATE);
    // Width and format are already changed when the open fails, and they are not put back. A
    // caller that wants to try again has to restore the format first.
    EXPECT_EQ(host.bitmap.width, 1696);
    EXPECT_EQ(host.request.format, FMT_RAW_G3_1D);
    EXPECT_EQ(count("faxSave"), 0u);
}

TEST_F(SaveTest, BitmapsTheHeaderCannotDescribeAreRefusedUntouched) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
        bool fits;
    };
    // The limits come from 16-bit signed header fields: 262143 / 8 gives 32767 bytes a line, the
    // largest that fits, while 262144 / 8 gives 32768. The height has the same limit of 32767.
    // Negative sizes are refused, zero is accepted.
    const Size sizes[] = {{262143, 1, true}, {262144, 1, false}, {8, 32767, true}, {8, 32768, false},
                          {-8, 1, false},    {8, -1, false},     {0, 0, true}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        clearCalls();
        FakeSaveHost host("big.smp", FMT_SMP_G4, 8, {});
        // Only the size fields are set. A fax save asks the host for no rows, so the empty image
        // is enough even for the largest sizes.
        host.bitmap.width = size.width;
        host.bitmap.height = size.height;
        const std::int32_t result = fltSave(&host.request);
        if (size.fits) {
            EXPECT_EQ(result, RESULT_OK);
            // Integer division drops the remainder, so 262143 becomes 32767 * 8 = 262136.
            EXPECT_EQ(host.bitmap.width, size.width / 8 * 8);
        } else {
            EXPECT_EQ(result, ERR_FILE_FORMAT);
            // The size check must come before the rounding, the format change and the open, so
            // that a refusal leaves the caller's records as they were.
            EXPECT_EQ(host.bitmap.width, size.width);
            EXPECT_EQ(host.request.format, FMT_SMP_G4);
            EXPECT_EQ(count("krnDefaultOpen"), 0u);
        }
    }
}

}  // namespace
}  // namespace tarn::test
