// SPDX-License-Identifier: MIT
// fltLoad with each of its allocations, opens, reads and seeks failing in
// turn, for every coding it loads: the answer its failure table gives for the
// call that failed, and nothing left allocated or open.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "module/exports.h"
#include "module/fake_load_host.h"
#include "module/fault_sweep.h"
#include "module/module_state.h"
#include "module/smp_header.h"
#include "samples/smp_file_builder.h"

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int16_t BYTES_PER_LINE = 2;
constexpr std::int16_t LINES = 3;

// Distinct bytes in every row, so that rows cannot be mistaken for each other.
Bytes smpFile(std::uint16_t compression) {
    samples::SmpFields fields;
    fields.compression = compression;
    fields.bytesPerLine = BYTES_PER_LINE;
    fields.lines = LINES;
    Bytes data;
    for (int i = 0; i < BYTES_PER_LINE * LINES; ++i) data.push_back(static_cast<std::uint8_t>(0x31 + i));
    return samples::buildSmpFile(fields, data);
}

// What fltLoad must answer, read off the kernel calls it made by its failure
// table: the first call whose failure the load consults decides, and a load
// without one succeeds. The seeks to a position are not consulted; when one
// fails, only what the read after it gives can show it.
std::int32_t expectedLoadResult(const std::vector<Call>& log) {
    for (const Call& call : log) {
        if (call.name == "krnDefaultOpen" && call.result == -1) return ERR_FILE_OPEN;
        if (call.name == "krnDefaultRead" && call.result == 0) return ERR_FILE_READ;
        // The seek to the end measures the file: no data after the header is a read error.
        if (call.name == "krnDefaultSeek" && call.args[2] == KRN_SEEK_END && call.result <= SMP_HEADER_SIZE) {
            return ERR_FILE_READ;
        }
        if (call.name == "krnAlloc" && call.result == 0) return ERR_NO_MEMORY;
        // The work bitmap, made by the kernel or by the host's memory loader: its result.
        if (call.name == "krnCreateBitmap" && call.result != RESULT_OK) return static_cast<std::int32_t>(call.result);
        if (call.name == "krnGetRow" && call.result != call.args[3]) return ERR_FILE_READ;
    }
    return RESULT_OK;
}

struct LoadCoding {
    std::uint16_t compression;
    const char* name;
};

constexpr LoadCoding LOAD_CODINGS[] = {{0, "Uncompressed"}, {1, "G3_1D"}, {2, "G3_2D"}, {3, "G4"}, {5, "PackBits"}};

using LoadSweepCase = std::tuple<LoadCoding, Op, bool>;

class LoadFaultSweepTest : public ModuleTest, public ::testing::WithParamInterface<LoadSweepCase> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        tcxCurrent();  // the thread's context exists; its own making is swept elsewhere
        baselineBlocks = liveBlocks();
    }
    std::int64_t baselineBlocks = 0;
};

TEST_P(LoadFaultSweepTest, EachFailureGivesItsTableResultAndReleasesEverything) {
    const LoadCoding coding = std::get<0>(GetParam());
    FaultSweep sweep(std::get<1>(GetParam()), std::get<2>(GetParam()));
    const Bytes file = smpFile(coding.compression);
    const std::int64_t faults = sweep.run([&](FaultSweep& attempt) {
        removeAllFiles();
        addFile("sweep.smp", file);
        FakeLoadHost host("sweep.smp");
        host.rowLength = BYTES_PER_LINE;
        const RawInfoCallback hostCallback = host.installedCallback;
        const std::intptr_t hostUserValue = host.installedUserValue;

        attempt.arm();
        const std::int32_t result = fltLoad(&host.request);
        attempt.disarm();

        EXPECT_EQ(result, expectedLoadResult(calls()));
        EXPECT_EQ(host.rows.size(), result == RESULT_OK ? static_cast<std::size_t>(LINES) : 0u);
        EXPECT_EQ(host.target.paletteCount, 2);
        EXPECT_EQ(host.installedCallback, hostCallback);
        EXPECT_EQ(host.installedUserValue, hostUserValue);
        EXPECT_EQ(liveBlocks(), baselineBlocks);
        EXPECT_EQ(liveBitmaps(), 0);
        EXPECT_EQ(openHandles(), 0);
        EXPECT_EQ(badFrees(), 0);
    });
    RecordProperty("faults", static_cast<int>(faults));
}

INSTANTIATE_TEST_SUITE_P(EveryCodingAndKind, LoadFaultSweepTest,
                         ::testing::Combine(::testing::ValuesIn(LOAD_CODINGS), ::testing::ValuesIn(ALL_OPS),
                                            ::testing::Bool()),
                         sweepCaseName<LoadSweepCase>);

}  // namespace
}  // namespace tarn::test
