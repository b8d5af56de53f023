// SPDX-License-Identifier: MIT
// fltSave with each of its opens, seeks, writes and allocations failing in
// turn, for every format code it takes and one it refuses: the answer its
// failure table gives for the call that failed, the file closed and holding
// exactly what was written, and the host's row delivery ended once per start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "module/exports.h"
#include "module/fake_save_host.h"
#include "module/fault_sweep.h"
#include "module/module_state.h"

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t WIDTH = 20;  // saved as 16 pixels, 2 bytes a row
constexpr std::int32_t ROW_BYTES = 3;
constexpr std::int32_t ROWS = 3;
const Bytes FAX_PAYLOAD = {0xC0, 0xDE, 0x01};

std::vector<Bytes> image() {
    std::vector<Bytes> rows;
    for (std::int32_t r = 0; r < ROWS; ++r) rows.push_back({static_cast<std::uint8_t>(0x10 + r), 0x5A, 0x0F});
    return rows;
}

// What fltSave must answer, read off its calls by its failure table: a
// format code it does not take ends it before any call; otherwise the first
// open or write that failed decides (a write inside faxSave makes faxSave,
// and so the save, answer a write error). The seek and the change of row
// order are not consulted.
std::int32_t expectedSaveResult(std::int32_t format, const std::vector<Call>& log) {
    if (format != FMT_SMP && format != FMT_SMP_G3_1D && format != FMT_SMP_G3_2D && format != FMT_SMP_G4) {
        return ERR_FILE_FORMAT;
    }
    for (const Call& call : log) {
        if (call.name == "krnDefaultOpen" && call.result == -1) return ERR_FILE_CREATE;
        if (call.name == "krnDefaultWrite" && call.result != call.args[2]) return ERR_FILE_WRITE;
    }
    return RESULT_OK;
}

// The bytes that the writes which succeeded put into the file.
std::int64_t bytesWritten(const std::vector<Call>& log) {
    std::int64_t total = 0;
    for (const Call& call : log) {
        if (call.name == "krnDefaultWrite" && call.result > 0) total += call.result;
    }
    return total;
}

bool headerWritten(const std::vector<Call>& log) {
    const auto write = std::find_if(log.begin(), log.end(), [](const Call& c) { return c.name == "krnDefaultWrite"; });
    return write != log.end() && write->args[2] == 70 && write->result == 70;
}

std::size_t countOf(const std::vector<std::string>& events, const std::string& name) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), name));
}

struct SaveFormat {
    std::int32_t format;
    bool bottomUp;  // the bitmap holds storage with its bottom row first
    const char* name;
};

constexpr SaveFormat SAVE_FORMATS[] = {{FMT_SMP, false, "Uncompressed"}, {FMT_SMP, true, "UncompressedBottomUp"},
                                       {FMT_SMP_G3_1D, false, "G3_1D"},  {FMT_SMP_G3_2D, false, "G3_2D"},
                                       {FMT_SMP_G4, false, "G4"},        {FMT_RAW_PACKBITS, false, "RefusedFormat"}};

using SaveSweepCase = std::tuple<SaveFormat, Op, bool>;

class SaveFaultSweepTest : public ModuleTest, public ::testing::WithParamInterface<SaveSweepCase> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        tcxCurrent();
        baselineBlocks = liveBlocks();
    }
    std::int64_t baselineBlocks = 0;
};

TEST_P(SaveFaultSweepTest, EachFailureGivesItsTableResultAndLeavesTheFileClosed) {
    const SaveFormat saved = std::get<0>(GetParam());
    Bytes cleanFile;
    FaultSweep sweep(std::get<1>(GetParam()), std::get<2>(GetParam()));
    const std::int64_t faults = sweep.run([&](FaultSweep& attempt) {
        removeAllFiles();
        setFaxSaveBehaviour(FAX_PAYLOAD, RESULT_OK);
        FakeSaveHost host("sweep.smp", saved.format, WIDTH, image());
        const Bytes stored(static_cast<std::size_t>(4 * ROWS), 0x77);
        if (saved.bottomUp) {
            ASSERT_EQ(krnCreateBitmap(&host.bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PADDED_ROWS, WIDTH, ROWS, 1, 0,
                                      nullptr, VIEW_BOTTOM_UP, stored.data(), static_cast<std::int32_t>(stored.size())),
                      RESULT_OK);
        }
        const std::int64_t bitmapsBefore = liveBitmaps();

        attempt.arm();
        const std::int32_t result = fltSave(&host.request);
        attempt.disarm();

        const std::vector<Call> log = calls();
        const std::int32_t expected = expectedSaveResult(saved.format, log);
        EXPECT_EQ(result, expected);
        if (expected == ERR_FILE_FORMAT) {
            EXPECT_TRUE(log.empty());
        }
        EXPECT_EQ(openHandles(), 0);
        EXPECT_EQ(countOf(host.events, "beginRows"), countOf(host.events, "endRows"));
        // Rows are asked for only once the header is out, and only for uncompressed data.
        EXPECT_EQ(countOf(host.events, "endRows"), saved.format == FMT_SMP && headerWritten(log) ? 1u : 0u);
        if (hasFile("sweep.smp")) {
            EXPECT_EQ(static_cast<std::int64_t>(fileBytes("sweep.smp").size()), bytesWritten(log));
        }
        if (!attempt.faulted()) cleanFile = fileBytes("sweep.smp");
        if (result == RESULT_OK) {
            EXPECT_EQ(fileBytes("sweep.smp"), cleanFile);
        }

        if (saved.bottomUp) krnFreeBitmap(&host.bitmap);
        EXPECT_EQ(liveBitmaps(), bitmapsBefore - (saved.bottomUp ? 1 : 0));
        EXPECT_EQ(liveBlocks(), baselineBlocks);
        EXPECT_EQ(badFrees(), 0);
    });
    RecordProperty("faults", static_cast<int>(faults));
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndKind, SaveFaultSweepTest,
                         ::testing::Combine(::testing::ValuesIn(SAVE_FORMATS), ::testing::ValuesIn(ALL_OPS),
                                            ::testing::Bool()),
                         sweepCaseName<SaveSweepCase>);

}  // namespace
}  // namespace tarn::test
