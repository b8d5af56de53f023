// SPDX-License-Identifier: MIT
// A disk that fills up at every point of an output, for every writer:
// smptool, run as a program, writes under a shim (write_fault_shim.c) that
// fails its writes as a full disk does, once at each byte and at each write
// call, and fails its flushes and closes. Each failure must fail the output
// with its name and the system's reason, leave nothing at its name (or the
// file that was there, byte for byte), and leave the report without its
// pages. A file-size limit and standard output through a full temporary
// folder are tried the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "smptool/document_support.h"
#include "smptool/sanitized_build.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::test {
namespace {

#if defined(__linux__) && defined(SMPTOOL_EXECUTABLE) && defined(WRITE_FAULT_SHIM)

namespace fs = std::filesystem;

std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ToolRun {
    int status;
    std::string messages;
};

// What every run under the shim is given: AddressSanitizer's run time must
// otherwise come first of all libraries, and a fixed date makes the TIFF and
// PDF outputs of two runs the same bytes, however far apart the runs are.
std::string shimEnvironment() {
    return std::string(SANITIZED_BUILD ? "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 " : "") +
           "SOURCE_DATE_EPOCH=86400 LD_PRELOAD=" + shellWord(WRITE_FAULT_SHIM) + " ";
}

// smptool with `arguments` under the shim set by `faults` (NAME=VALUE words).
ToolRun smptool(const std::string& faults, const std::string& arguments) {
    ToolRun run{};
    run.status = runCommand("env " + shimEnvironment() + faults + " " + shellWord(SMPTOOL_EXECUTABLE) + " " + arguments,
                            &run.messages);
    return run;
}

// What the shim saw of the watched folder in one run.
struct Counts {
    long long writes = 0, bytes = 0, closes = 0;
};

Counts readCounts(const fs::path& path) {
    Counts counts;
    std::ifstream(path) >> counts.writes >> counts.bytes >> counts.closes;
    return counts;
}

// Runs `runs` on up to eight threads: each is a process of its own.
template <typename Each>
void onThreads(long long runs, Each each) {
    std::atomic<long long> next{0};
    std::vector<std::thread> threads;
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&] {
            for (long long i; (i = next++) < runs;) each(i);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

struct WriterCase {
    const char* extension;
    int pages;           // inputs joined into the one output
    bool systemsReason;  // the message gives the system's words (the module's SMP writer says its own)
};

class WriteFaults : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override {
        for (int p = 0; p < GetParam().pages; ++p) {
            const std::string input = folder.file("in" + std::to_string(p) + ".smp");
            ASSERT_TRUE(smptool::writeImage(builtModule(), input, smptool::ImageFormat::Smp, {},
                                            makePage(64, 24, static_cast<std::uint32_t>(p + 1)))
                            .ok);
            inputs += shellWord(input) + " ";
        }
        fs::create_directories(watched);
        output = (watched / (std::string("out.") + GetParam().extension)).string();
    }

    // One run, each with its own report, for the runs of one case to go side by side.
    // (convert replaces an output that is there.)
    ToolRun convert(const std::string& faults, long long id) const {
        const std::string report = folder.file("report" + std::to_string(id));
        std::error_code ignored;
        fs::remove(report, ignored);
        return smptool("TARN_FAULT_FOLDER=" + shellWord(watched.string()) + " " + faults,
                       "convert " + inputs + shellWord(output) + " --report " + shellWord(report));
    }

    // The run failed the output for `reason`, and left what was at its name.
    void expectFailedCleanly(const ToolRun& run, long long id, const std::string& reason, const std::string& previous,
                             const std::string& what) const {
        SCOPED_TRACE(what);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << run.messages;
        EXPECT_NE(run.messages.find(output + ": "), std::string::npos) << run.messages;
        if (GetParam().systemsReason) {
            EXPECT_NE(run.messages.find(reason), std::string::npos) << run.messages;
        }
        if (previous.empty()) {
            EXPECT_FALSE(fs::exists(output));
        } else {
            EXPECT_EQ(contents(output), previous);
        }
        // No temporary of ours is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(watched), fs::directory_iterator()), previous.empty() ? 0 : 1);
        EXPECT_EQ(contents(folder.file("report" + std::to_string(id))).find("out."), std::string::npos);
    }

    TempFolder folder;
    fs::path watched = folder.path() / "out";
    std::string inputs;
    std::string output;
};

TEST_P(WriteFaults, EveryByteAndEveryWriteThatFindsTheDiskFullFailsTheOutput) {
    const std::string count = folder.file("count");
    const ToolRun clean = convert("TARN_FAULT_COUNT=" + shellWord(count), 0);
    ASSERT_EQ(clean.status, smptool::EXIT_DONE) << clean.messages;
    const std::string good = contents(output);
    const Counts counts = readCounts(count);
    ASSERT_GT(counts.writes, 0);
    ASSERT_GE(counts.bytes, static_cast<long long>(good.size()));
    EXPECT_NE(contents(folder.file("report0")).find(output), std::string::npos);
    fs::remove(output);

    const std::string full = std::strerror(ENOSPC);
    for (const bool overwrite : {false, true}) {
        // The file that was there, to be replaced, stays whole.
        const std::string previous = overwrite ? std::string("the previous output\n") : std::string();
        if (overwrite) std::ofstream(output, std::ios::binary) << previous;
        std::mutex mutex;
        // Room for 0 .. length-1 bytes: the write that passes it is cut short.
        onThreads(counts.bytes, [&](long long room) {
            const ToolRun run = convert("TARN_FAULT_ROOM=" + std::to_string(room), room + 1);
            const std::lock_guard<std::mutex> lock(mutex);
            expectFailedCleanly(run, room + 1, full, previous, "room for " + std::to_string(room) + " bytes");
        });
        // The N-th write call finds the disk full, for every N.
        onThreads(counts.writes, [&](long long n) {
            const ToolRun run = convert("TARN_FAULT_WRITE=" + std::to_string(n + 1), n + 1);
            const std::lock_guard<std::mutex> lock(mutex);
            expectFailedCleanly(run, n + 1, full, previous, "write call " + std::to_string(n + 1));
        });
        const ToolRun flush = convert("TARN_FAULT_SYNC=1", 1);
        expectFailedCleanly(flush, 1, std::strerror(EIO), previous, "the flush");
        if (overwrite) fs::remove(output);
    }
}

TEST_P(WriteFaults, AFailedCloseFailsTheOutputOrLeavesItWhole) {
    const std::string count = folder.file("count");
    const ToolRun clean = convert("TARN_FAULT_COUNT=" + shellWord(count), 0);
    ASSERT_EQ(clean.status, smptool::EXIT_DONE) << clean.messages;
    const std::string good = contents(output);
    const Counts counts = readCounts(count);
    fs::remove(output);
    // The writer's own close may be the one that says the data did not go;
    // the output's last close comes after its flush and naming, when
    // nothing of it can be lost any more.
    for (long long n = 1; n <= counts.closes; ++n) {
        const ToolRun run = convert("TARN_FAULT_CLOSE=" + std::to_string(n), 1);
        if (run.status == smptool::EXIT_DONE) {
            EXPECT_EQ(contents(output), good) << "close " << n;
            fs::remove(output);
        } else {
            expectFailedCleanly(run, 1, std::strerror(EIO), {}, "close " + std::to_string(n));
        }
    }
}

// `ulimit -f` with SIGXFSZ ignored: the write past the limit fails with
// EFBIG, at every byte of the output.
TEST_P(WriteFaults, AFileSizeLimitFailsTheOutputAtEveryByte) {
    const ToolRun clean = smptool("", "convert " + inputs + shellWord(output));
    ASSERT_EQ(clean.status, smptool::EXIT_DONE) << clean.messages;
    const long long length = static_cast<long long>(fs::file_size(output));
    fs::remove(output);
    std::mutex mutex;
    onThreads(length, [&](long long limit) {
        // No report: the limit holds for it too.
        ToolRun run{};
        run.status = runCommand("trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " " +
                                    shellWord(SMPTOOL_EXECUTABLE) + " convert " + inputs + shellWord(output),
                                &run.messages);
        const std::lock_guard<std::mutex> lock(mutex);
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes");
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << run.messages;
        EXPECT_NE(run.messages.find(output + ": "), std::string::npos) << run.messages;
        if (GetParam().systemsReason) {
            EXPECT_NE(run.messages.find(std::strerror(EFBIG)), std::string::npos) << run.messages;
        }
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(fs::is_empty(watched));
    });
}

// Standard output goes through a private file in the temporary folder:
// when that is full, nothing reaches the stream and nothing stays behind.
TEST_P(WriteFaults, StandardOutputThroughAFullTemporaryFolderGetsNothing) {
    const std::string stream = folder.file("stream");
    const std::string to = std::string(" - --to ") + GetParam().extension;
    const std::string tmp = "TMPDIR=" + shellWord(watched.string()) + " ";
    const ToolRun clean = smptool(tmp, "convert " + inputs + to + " > " + shellWord(stream));
    ASSERT_EQ(clean.status, smptool::EXIT_DONE) << clean.messages;
    const long long length = static_cast<long long>(fs::file_size(stream));
    ASSERT_GT(length, 0);
    for (const long long room : {0LL, length / 2, length - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        // Braces, so that the messages still come to the test and the stream to its file.
        ToolRun run{};
        run.status = runCommand("{ env " + shimEnvironment() + "TMPDIR=" + shellWord(watched.string()) +
                                    " TARN_FAULT_FOLDER=" + shellWord(watched.string()) +
                                    " TARN_FAULT_ROOM=" + std::to_string(room) + " " + shellWord(SMPTOOL_EXECUTABLE) +
                                    " convert " + inputs + to + " > " + shellWord(stream) + "; }",
                                &run.messages);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << run.messages;
        EXPECT_NE(run.messages.find("-: "), std::string::npos) << run.messages;
        if (GetParam().systemsReason) {
            EXPECT_NE(run.messages.find(std::strerror(ENOSPC)), std::string::npos) << run.messages;
        }
        EXPECT_EQ(fs::file_size(stream), 0u);
        EXPECT_TRUE(fs::is_empty(watched));
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteFaults,
                         ::testing::Values(WriterCase{"pdf", 2, true}, WriterCase{"tif", 2, true},
                                           WriterCase{"png", 1, true}, WriterCase{"pbm", 1, true},
                                           WriterCase{"smp", 1, false}),
                         [](const auto& test) { return std::string(test.param.extension); });

// A batch of documents on a full disk fails every one, reports none, and
// its rerun, with room, writes them all instead of skipping them.
TEST(WriteFaultsInABatch, DocumentsThatDidNotFitAreFailedAndWrittenOnTheRerun) {
    TempFolder folder;
    for (const char* box : {"a", "b"}) {
        const fs::path page = folder.path() / "src" / box / "p.smp";
        fs::create_directories(page.parent_path());
        ASSERT_TRUE(
            smptool::writeImage(builtModule(), page.string(), smptool::ImageFormat::Smp, {}, makePage(64, 24, 1)).ok);
    }
    const fs::path destination = folder.path() / "dst";
    fs::create_directories(destination);
    const std::string report = folder.file("report");
    const std::string arguments = "batch " + shellWord((folder.path() / "src").string()) + " " +
                                  shellWord(destination.string()) + " --to pdf --join-folders --report " +
                                  shellWord(report);
    const ToolRun full =
        smptool("TARN_FAULT_FOLDER=" + shellWord(destination.string()) + " TARN_FAULT_ROOM=0", arguments);
    EXPECT_EQ(full.status, smptool::EXIT_SOME_FAILED) << full.messages;
    EXPECT_NE(full.messages.find("0 converted, 0 skipped, 2 failed"), std::string::npos) << full.messages;
    EXPECT_NE(full.messages.find((destination / "a.pdf").string() +
                                 ": cannot write the PDF document: " + std::strerror(ENOSPC)),
              std::string::npos)
        << full.messages;
    EXPECT_TRUE(fs::is_empty(destination));
    EXPECT_EQ(contents(report), "");

    const ToolRun again = smptool("", arguments);
    EXPECT_EQ(again.status, smptool::EXIT_DONE) << again.messages;
    EXPECT_NE(again.messages.find("2 converted, 0 skipped, 0 failed"), std::string::npos) << again.messages;
    EXPECT_NE(contents(report).find((destination / "b.pdf").string()), std::string::npos);
}

#endif

}  // namespace
}  // namespace tarn::test
