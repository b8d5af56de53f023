// SPDX-License-Identifier: MIT
// fltInfo with each of its file calls failing in turn, for every compression
// code: "not SMP" exactly when the header was not read in full from the
// start of the file, FileInfo untouched then, and the host's handle left open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "module/exports.h"
#include "module/fault_sweep.h"
#include "module/module_state.h"
#include "module/smp_header.h"
#include "samples/smp_file_builder.h"

namespace tarn::test {
namespace {

// Where the host's handle stands when it asks: not at the header.
constexpr std::int32_t HANDLE_POSITION = 33;

// What fltInfo must answer, read off its calls: the seek is not consulted,
// so the header is whatever the read got from wherever the handle stood.
std::int32_t expectedInfoResult(const std::vector<Call>& log) {
    std::int64_t position = HANDLE_POSITION;
    for (const Call& call : log) {
        if (call.name == "krnDefaultSeek" && call.result != -1) position = call.result;
        if (call.name == "krnDefaultRead") {
            return position == 0 && call.result == SMP_HEADER_SIZE ? RESULT_OK : ERR_FILE_FORMAT;
        }
    }
    return ERR_FILE_FORMAT;
}

struct InfoCoding {
    std::uint16_t compression;
    const char* name;
    const char* reported;
};

constexpr InfoCoding INFO_CODINGS[] = {{0, "Uncompressed", "Uncompress"},
                                       {1, "G3_1D", "CCITT Fax G3 1D"},
                                       {2, "G3_2D", "CCITT Fax G3 2D"},
                                       {3, "G4", "CCITT Fax G4"},
                                       {5, "PackBits", "PackBits"}};

using InfoSweepCase = std::tuple<InfoCoding, Op, bool>;

class InfoFaultSweepTest : public ModuleTest, public ::testing::WithParamInterface<InfoSweepCase> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        tcxCurrent();
        baselineBlocks = liveBlocks();
    }
    std::int64_t baselineBlocks = 0;
};

TEST_P(InfoFaultSweepTest, EachFailureIsNotSmpExactlyWhenTheHeaderWasNotRead) {
    const InfoCoding coding = std::get<0>(GetParam());
    samples::SmpFields fields;
    fields.compression = coding.compression;
    fields.bytesPerLine = 4;
    fields.lines = 2;
    // More data than the handle's offset, so that a header read from there is full but wrong.
    addFile("sweep.smp", samples::buildSmpFile(fields, std::vector<std::uint8_t>(80, 0x5C)));

    FaultSweep sweep(std::get<1>(GetParam()), std::get<2>(GetParam()));
    const std::int64_t faults = sweep.run([&](FaultSweep& attempt) {
        const std::int32_t handle = krnDefaultOpen("sweep.smp", KRN_O_RDONLY, KRN_S_IREAD, 0);
        ASSERT_NE(handle, -1);
        krnDefaultSeek(handle, HANDLE_POSITION, KRN_SEEK_SET, 0);
        FileInfo info;
        std::memset(&info, 0x5A, sizeof info);
        FileInfo untouched = info;
        InfoRequest request{};
        request.fileHandle = handle;
        request.info = &info;

        attempt.arm();
        const std::int32_t result = fltInfo(&request);
        attempt.disarm();

        EXPECT_EQ(result, expectedInfoResult(calls()));
        if (result == RESULT_OK) {
            EXPECT_EQ(info.format, FMT_SMP);
            EXPECT_EQ(info.width, 32);
            EXPECT_EQ(info.height, 2);
            EXPECT_STREQ(info.compressionName, coding.reported);
        } else {
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
        }
        EXPECT_EQ(openHandles(), 1);  // the host's handle is the host's to close
        krnDefaultClose(handle, 0);
        EXPECT_EQ(openHandles(), 0);
        EXPECT_EQ(liveBlocks(), baselineBlocks);
        EXPECT_EQ(badFrees(), 0);
    });
    RecordProperty("faults", static_cast<int>(faults));
}

INSTANTIATE_TEST_SUITE_P(EveryCodingAndKind, InfoFaultSweepTest,
                         ::testing::Combine(::testing::ValuesIn(INFO_CODINGS), ::testing::ValuesIn(ALL_OPS),
                                            ::testing::Bool()),
                         sweepCaseName<InfoSweepCase>);

}  // namespace
}  // namespace tarn::test
