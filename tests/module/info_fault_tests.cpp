// SPDX-License-Identifier: MIT
// Identification when the thread's file functions fail or it cannot get a
// context at all: every failure is "not SMP", and FileInfo stays as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "module/exports.h"
#include "module/module_state.h"
#include "module/smp_header.h"
#include "samples/smp_file_builder.h"

namespace tarn::test {
namespace {

// Every test shares one handle, opened on a small valid file before the test and closed after it,
// so a test that moves the handle affects what identify() reads next.
class InfoFaultTest : public ModuleTest {
protected:
    std::int32_t identify(FileInfo& info) {
        // The fill gives each byte of the structure a known value, so untouched() can later tell
        // whether fltInfo wrote anything.
        std::memset(&info, 0x5A, sizeof info);
        InfoRequest request{};
        request.fileHandle = handle;
        request.info = &info;
        return fltInfo(&request);
    }
    void SetUp() override {
        ModuleTest::SetUp();
        addFile("good.smp", samples::buildSmpFile(samples::SmpFields{}, {0xFF, 0x00}));
        handle = krnDefaultOpen("good.smp", KRN_O_RDONLY, KRN_S_IREAD, 0);
    }
    void TearDown() override {
        // The handle is closed before the base class resets the recording kernel that issued it.
        krnDefaultClose(handle, 0);
        ModuleTest::TearDown();
    }
    std::int32_t handle = -1;
};

bool untouched(const FileInfo& info) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    // The check goes byte by byte, so a change to a single field is enough to fail it.
    for (std::size_t i = 0; i < sizeof info; ++i) {
        if (bytes[i] != 0x5A) return false;
    }
    return true;
}

TEST_F(InfoFaultTest, SeeksToTheStartThenReadsTheHeaderInOneRead) {
    FileInfo info;
    // The handle is moved off the start, so a good answer is possible only if fltInfo seeks back
    // itself.
    krnDefaultSeek(handle, 33, KRN_SEEK_SET, 0);
    // Dropping the open and the seek above leaves only the calls made by identify() in the log.
    clearCalls();
    ASSERT_EQ(identify(info), RESULT_OK);
    std::vector<std::string> fileCalls;
    for (const Call& call : calls()) {
        // This thread may still need its context, so only names that begin with krnDefault are
        // kept and other kernel calls are passed over.
        if (call.name.rfind("krnDefault", 0) == 0) fileCalls.push_back(call.name);
    }
    EXPECT_EQ(fileCalls, (std::vector<std::string>{"krnDefaultSeek", "krnDefaultRead"}));
    const std::vector<Call> log = calls();
    const Call& read = log.back();
    EXPECT_EQ(read.args[2], SMP_HEADER_SIZE);
    EXPECT_EQ(read.result, SMP_HEADER_SIZE);
}

TEST_F(InfoFaultTest, AFailingReadIsNotSmp) {
    FileInfo info;
    failNth(Op::Read, 1);
    EXPECT_EQ(identify(info), ERR_FILE_FORMAT);
    EXPECT_TRUE(untouched(info));
}

TEST_F(InfoFaultTest, AFailingSeekIsNotConsulted) {
    FileInfo info;
    failNth(Op::Seek, 1);
    EXPECT_EQ(identify(info), RESULT_OK);  // the handle stood at the start already
    // Without this check the good result could simply mean that no seek had failed.
    EXPECT_EQ(faultsFired(Op::Seek), 1);
}

TEST_F(InfoFaultTest, AThreadWithoutAContextGetsNotSmpAndNoCrash) {
    FileInfo info;
    failNth(Op::Alloc, 1, true);
    EXPECT_EQ(identify(info), ERR_FILE_FORMAT);
    EXPECT_TRUE(untouched(info));
    // No read at all means the call gave up before it reached the file.
    EXPECT_EQ(opCount(Op::Read), 0);
    EXPECT_EQ(liveBlocks(), 0);
    clearFaults();
    // The same thread succeeds once allocation works again, so the earlier failure is not
    // remembered.
    EXPECT_EQ(identify(info), RESULT_OK);
}

}  // namespace
}  // namespace tarn::test
