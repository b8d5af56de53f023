// SPDX-License-Identifier: MIT
// Outputs flushed to disk before they take their names, their folders
// after; no temporary outliving its run. A power loss cannot be pulled in a
// test: the flush calls are watched instead, where they happen and in what
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "smptool/captured_output.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/output/output_file.h"
#include "tools/smptool/output/publish_queue.h"
#include "tools/smptool/output/temporary_lock.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::OutputFile;
using smptool::PublishResult;

// Checks the order of flushes and the files left behind, by running batches and single outputs in
// temporary folders. The system's flush calls are wrapped by a log that notes each request and
// then passes it on, so the real flush still happens. The batch tests run the whole command over a
// small tree and compare the log with the expected paths. The later tests drive the output and
// sync classes directly, the last with fake flushes that can fail on demand.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Lists one level only, folders included, so a leftover temporary shows up as an extra name.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Works on the text of the path alone: dots and separators are evened out, but links are not
// resolved. Both the logged and the expected paths pass through here, so they compare equal
// however they were put together.
std::string normal(const std::string& path) { return fs::path(path).lexically_normal().generic_string(); }

// The flushes asked for, in order; each is then done for real.
struct SyncLog {
    struct Call {
        // True for a folder flush; finalNameExisted is then just false and says nothing.
        bool folder;
        std::string path;
        bool finalNameExisted;  // for a file: whether its final name was taken already
    };
    // Guards calls, since the batch runs with several threads and flushes may be asked for from
    // more than one of them.
    std::mutex mutex;
    std::vector<Call> calls;

    // The returned functions hold a pointer to this log, so the log must outlive every run or sync
    // object that was given them.
    smptool::SyncCalls calls_() {
        const smptool::SyncCalls real = smptool::systemSyncCalls();
        return {[this, real](smptool::NativeFile file, const std::string& finalPath, std::string& error) {
                    // The name is looked up before the real flush starts. A file that took its
                    // name too early is therefore seen as existing here, even if the flush itself
                    // succeeds.
                    add({false, normal(finalPath), fs::exists(finalPath)});
                    return real.flushFile(file, finalPath, error);
                },
                [this, real](const std::string& folder, std::string& error) {
                    add({true, normal(folder), false});
                    return real.flushFolder(folder, error);
                }};
    }
    void add(Call call) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
};

// Keeps the whole path, folders and extension included, unlike fs::path::stem().
std::string stem(const fs::path& path) { return normal(path.string()); }

// Sets up four small SMP pages spread over three folder levels. The destination is not created
// here, so a run has to make it, and that is why its parent is among the folders expected to be
// flushed.
class DurableBatch : public ::testing::Test {
protected:
    void SetUp() override {
        source = folder.path() / "archive";
        destination = folder.path() / "converted";
        for (const auto& [name, seed] :
             {std::pair{"a.smp", 1u}, {"letters/b.smp", 2u}, {"letters/2019/c.smp", 3u}, {"letters/2019/d.smp", 4u}}) {
            fs::create_directories((source / name).parent_path());
            // Each page has its own seed. An ASSERT in SetUp keeps the test body from running on
            // an incomplete source tree.
            ASSERT_TRUE(smptool::writeImage(builtModule(), (source / name).string(), smptool::ImageFormat::Smp, {},
                                            makePage(64, 16, seed))
                            .ok);
        }
    }

    std::string run(bool sync, SyncLog& log) {
        smptool::BatchCommandOptions options;
        options.plan.source = source.string();
        options.plan.destination = destination.string();
        options.plan.to = smptool::ImageFormat::Pbm;
        // Several workers for four pages, so the order of flushes is checked under concurrent
        // writing too.
        options.run.threads = 3;
        options.run.sync = sync;
        options.run.syncCalls = log.calls_();
        CapturedOutput messages;
        // A non-zero exit is reported with the captured messages but does not stop the test, so
        // the caller's own checks still run.
        EXPECT_EQ(smptool::runBatchCommand(builtModule(), options, messages.stream()), 0) << messages.text();
        return messages.text();
    }

    // The paths a complete run must produce, in the same normalized form as the log. Keep this
    // list in step with the pages made in SetUp.
    std::set<std::string> outputs() const {
        std::set<std::string> paths;
        for (const char* name : {"a.pbm", "letters/b.pbm", "letters/2019/c.pbm", "letters/2019/d.pbm"}) {
            paths.insert(stem(destination / name));
        }
        return paths;
    }

    TempFolder folder;
    fs::path source;
    fs::path destination;
};

TEST_F(DurableBatch, EachOutputIsFlushedBeforeItsNameAndEachChangedFolderOnceAfterAll) {
    SyncLog log;
    run(true, log);
    // Multisets rather than sets, so that a file or folder flushed twice makes the comparison
    // fail.
    std::multiset<std::string> flushedFiles;
    std::multiset<std::string> flushedFolders;
    std::size_t lastFile = 0;
    // Starts past the last index, so that the first folder call lowers it. The order is compared
    // only where folders need flushing.
    std::size_t firstFolder = log.calls.size();
    for (std::size_t i = 0; i < log.calls.size(); ++i) {
        const SyncLog::Call& call = log.calls[i];
        if (call.folder) {
            flushedFolders.insert(call.path);
            firstFolder = std::min(firstFolder, i);
        } else {
            flushedFiles.insert(call.path);
            EXPECT_FALSE(call.finalNameExisted) << call.path << " had its name before its data was flushed";
            lastFile = i;
        }
    }
    const std::set<std::string> expectedFiles = outputs();
    EXPECT_EQ(flushedFiles, std::multiset<std::string>(expectedFiles.begin(), expectedFiles.end()));
    if (smptool::FOLDERS_NEED_FLUSH) {
        // The folders of the outputs, and the parents of the folders made.
        const std::multiset<std::string> expectedFolders{stem(folder.path()), stem(destination),
                                                         stem(destination / "letters"),
                                                         stem(destination / "letters" / "2019")};
        EXPECT_EQ(flushedFolders, expectedFolders);
        EXPECT_GT(firstFolder, lastFile) << "a few outputs: their folders are flushed together at the end";
    } else {
        EXPECT_TRUE(flushedFolders.empty());
    }

    // A rerun skips every output and flushes nothing.
    SyncLog again;
    const std::string messages = run(true, again);
    EXPECT_NE(messages.find("0 converted, 4 skipped"), std::string::npos) << messages;
    EXPECT_TRUE(again.calls.empty());
}

TEST_F(DurableBatch, NoSyncFlushesNothingAndWritesTheSameOutputs) {
    SyncLog log;
    run(false, log);
    EXPECT_TRUE(log.calls.empty());
    std::set<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        // The iterator also yields the folders made for the outputs; only regular files are
        // compared, so a leftover temporary file would show.
        if (entry.is_regular_file()) written.insert(stem(entry.path()));
    }
    EXPECT_EQ(written, outputs());
}

// The flushes are done off the workers, the batch's own thread among them,
// with one job as with several; a flush that fails there fails its output
// as one on the worker did: no name, no report line, a failure in the
// summary and exit status 1, the other outputs published and reported.
TEST_F(DurableBatch, AFlushThatFailsOffTheWorkersFailsItsOutputAndItsReportLines) {
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << "-j " << jobs);
        fs::remove_all(destination);
        const fs::path failing = destination / "letters" / "b.pbm";
        const std::thread::id batchThread = std::this_thread::get_id();
        std::mutex mutex;
        std::size_t flushesOnTheBatchThread = 0;
        smptool::BatchCommandOptions options;
        options.plan.source = source.string();
        options.plan.destination = destination.string();
        options.plan.to = smptool::ImageFormat::Pbm;
        options.reportPath = (folder.path() / "report.txt").string();
        options.run.threads = jobs;
        const smptool::SyncCalls real = smptool::systemSyncCalls();
        options.run.syncCalls = {[&](smptool::NativeFile file, const std::string& finalPath, std::string& error) {
                                     {
                                         const std::lock_guard<std::mutex> lock(mutex);
                                         if (std::this_thread::get_id() == batchThread) ++flushesOnTheBatchThread;
                                     }
                                     if (normal(finalPath) == stem(failing)) {
                                         error = "input/output error";
                                         return false;
                                     }
                                     return real.flushFile(file, finalPath, error);
                                 },
                                 real.flushFolder};
        CapturedOutput messages;
        EXPECT_EQ(smptool::runBatchCommand(builtModule(), options, messages.stream()), 1) << messages.text();
        const std::string text = messages.text();
        EXPECT_NE(text.find("3 converted, 0 skipped, 1 failed of 4 files"), std::string::npos) << text;
        EXPECT_NE(text.find(failing.string() +
                            ": cannot put the output in place: cannot flush the output to disk: input/output error"),
                  std::string::npos)
            << text;
        EXPECT_EQ(flushesOnTheBatchThread, 0u);
        const std::string report = contents(options.reportPath);
        for (const std::string& output : outputs()) {
            const bool published = output != stem(failing);
            EXPECT_EQ(fs::exists(output), published) << output;
            EXPECT_EQ(report.find(fs::path(output).filename().string()) != std::string::npos, published)
                << output << " in the report:\n"
                << report;
        }
        EXPECT_EQ(namesIn(destination / "letters"), std::set<std::string>({"2019"})) << "nothing else left there";
    }
}

TEST_F(DurableBatch, OnlyAbandonedTemporariesOfThisMachineAreRemoved) {
    fs::create_directories(destination / "letters");
    // The stale and the live temporary are made for the same final file, so what sets them apart
    // is whether their writer still holds them.
    const std::string fileOf = (destination / "letters" / "b.pbm").string();
    // Abandoned: made as a writer makes it, and its writer gone (its lock with it).
    smptool::HeldTemporary stale;
    std::string error;
    ASSERT_TRUE(smptool::createHeldTemporary(fileOf, stale, error)) << error;
    // Closing without publishing or deleting leaves the file on disk and gives up its lock, just
    // as an ended process would.
    smptool::closeNativeFile(stale.file);
    // Live: its writer still holds it.
    smptool::HeldTemporary live;
    ASSERT_TRUE(smptool::createHeldTemporary(fileOf, live, error)) << error;
    const std::vector<fs::path> kept{
        live.path, smptool::temporaryNameFor((destination / "a.pbm").string(), "other-host"),  // another machine's
        destination / (".a.pbm.smptool-" + smptool::temporaryHostName() + "-123-1.tmp"),  // a user's, in an old form
    };
    // Starts at 1 because kept[0] is the live temporary, which already exists; opening it here
    // would truncate a file that its writer holds.
    for (std::size_t i = 1; i < kept.size(); ++i) std::ofstream(kept[i]) << "someone's";
    // A folder with one of our names is never ours.
    const fs::path folderNamed = smptool::temporaryNameFor((destination / "c.pbm").string());
    // A directory under a name that this machine's temporaries use. The name alone would match, so
    // the cleanup has to look at the type of the entry as well.
    fs::create_directory(folderNamed);

    SyncLog log;
    const std::string messages = run(true, log);
    EXPECT_FALSE(fs::exists(stale.path));
    EXPECT_NE(messages.find("removed " + stale.path + ", left by an ended run"), std::string::npos) << messages;
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_directory(folderNamed));
    EXPECT_NE(messages.find("4 converted"), std::string::npos) << messages;
    // Released only after the run and the checks; closed earlier, it would look as abandoned as
    // the stale one.
    smptool::closeNativeFile(live.file);
}

// Each kind of output, published over a free or a taken name, with and
// without --overwrite: the right file at the name, nothing else in the folder.
TEST(OutputFile, PublishesCompleteFlushedFilesAndLeavesNothingElse) {
    // Two kinds, a free or taken name, and overwrite on or off give eight cases, each in a fresh
    // folder.
    for (const OutputFile::Kind kind : {OutputFile::Kind::Unnamed, OutputFile::Kind::Named}) {
        for (const bool taken : {false, true}) {
            for (const bool overwrite : {false, true}) {
                SCOPED_TRACE(testing::Message() << "named " << (kind == OutputFile::Kind::Named) << " taken " << taken
                                                << " overwrite " << overwrite);
                TempFolder folder;
                const fs::path final = folder.path() / "page.tif";
                if (taken) std::ofstream(final) << "old";
                SyncLog log;
                smptool::OutputSync sync(true, log.calls_());
                {
                    OutputFile output(final.string(), sync, kind);
#ifdef __linux__
                    EXPECT_EQ(output.kind(), kind);
#else
                    // Other systems get a named temporary even when an unnamed one was asked for,
                    // so later checks ask output.kind() and not the loop variable.
                    EXPECT_EQ(output.kind(), OutputFile::Kind::Named);
#endif
                    std::FILE* file = std::fopen(output.writePath().c_str(), "wb");
                    ASSERT_NE(file, nullptr) << output.writePath();
                    std::fputs("new", file);
                    // Closed before publishing, so that the text buffered by stdio has reached the
                    // file when it is flushed.
                    std::fclose(file);
                    if (output.kind() == OutputFile::Kind::Unnamed) {
                        // Written, yet without a name to be left behind by.
                        EXPECT_EQ(namesIn(folder.path()).size(), taken ? 1u : 0u);
                    }
                    std::string error;
                    const PublishResult result = output.publish(overwrite, error);
                    EXPECT_EQ(result, taken && !overwrite ? PublishResult::AlreadyExists : PublishResult::Published)
                        << error;
                }
                EXPECT_EQ(contents(final), taken && !overwrite ? "old" : "new");
                EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"page.tif"});
                ASSERT_FALSE(log.calls.empty());
                // The file comes first in the log even when publishing is refused: its data is
                // flushed before the name is tried.
                EXPECT_FALSE(log.calls.front().folder);
                EXPECT_EQ(log.calls.front().finalNameExisted, taken);
                // The call makes the pending folder flushes happen and returns the failures, so it
                // must come before the log is checked for a folder entry.
                EXPECT_EQ(sync.flushFolders().size(), 0u);
                const bool folderFlushed = log.calls.size() == 2 && log.calls.back().folder &&
                                           log.calls.back().path == normal(folder.path().string());
                // A refused publish leaves the folder as it was, so no folder flush is expected.
                // In the other three cases the log holds the file and then its folder.
                EXPECT_EQ(folderFlushed, smptool::FOLDERS_NEED_FLUSH && !(taken && !overwrite));
            }
        }
        // Second part for each kind: an output that is written but never published, with flushing
        // off, must vanish with its object.
        TempFolder folder;
        smptool::OutputSync sync(false);
        {
            OutputFile output((folder.path() / "dropped.tif").string(), sync, kind);
            std::ofstream(output.writePath()) << "half";
        }
        EXPECT_TRUE(namesIn(folder.path()).empty()) << "an output never published is discarded";
    }
}

// Every task queued runs once by the end: in the order queued with one
// thread, where it is queued with none, whatever the bound.
TEST(PublishQueue, RunsEveryTaskOnceAndInOrderOnOneThread) {
    struct Case {
        std::size_t threads;
        std::size_t capacity;
    };
    for (const Case c : {Case{0, 4}, Case{1, 1}, Case{1, 4}, Case{4, 2}, Case{8, 64}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, room for " << c.capacity);
        constexpr int TASKS = 200;
        std::mutex mutex;
        std::vector<int> ran;
        std::set<std::thread::id> where;
        bool eachRanBeforeItsPushReturned = true;
        {
            smptool::PublishQueue queue(c.threads, c.capacity);
            for (int i = 0; i < TASKS; ++i) {
                queue.push([&, i] {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ran.push_back(i);
                    where.insert(std::this_thread::get_id());
                });
                if (c.threads == 0) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    eachRanBeforeItsPushReturned =
                        eachRanBeforeItsPushReturned && ran.size() == static_cast<std::size_t>(i) + 1;
                }
            }
            queue.finish();
            EXPECT_EQ(ran.size(), std::size_t{TASKS}) << "all run once finish() returns";
        }
        std::vector<int> sorted = ran;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> each(TASKS);
        for (int i = 0; i < TASKS; ++i) each[i] = i;
        EXPECT_EQ(sorted, each) << "each task once";
        if (c.threads <= 1) {
            EXPECT_EQ(ran, each) << "in the order queued";
        }
        if (c.threads == 0) {
            EXPECT_TRUE(eachRanBeforeItsPushReturned);
            EXPECT_EQ(where, std::set<std::thread::id>{std::this_thread::get_id()});
        } else {
            EXPECT_EQ(where.count(std::this_thread::get_id()), 0u) << "never on the thread that queues";
        }
    }
}

TEST(OutputSync, FolderFlushesAreGroupedAndFailuresKept) {
    if (!smptool::FOLDERS_NEED_FLUSH) GTEST_SKIP() << "no folder flushes on this system";
    // The last element collects the flushes caused by the current change. It starts with one empty
    // group so that back() is valid on the first call.
    std::vector<std::vector<std::string>> groups(1);
    smptool::SyncCalls calls{[](smptool::NativeFile, const std::string&, std::string&) { return true; },
                             [&groups](const std::string& folder, std::string& error) {
                                 groups.back().push_back(folder);
                                 // The error text is set on success too, so a failure has to be
                                 // told by the returned false. The single failure expected below
                                 // depends on that.
                                 error = "input/output error";
                                 return folder != "bad";
                             }};
    smptool::OutputSync sync(true, calls, 3);
    // A group ends at every third change; each folder is flushed once in it.
    const std::vector<std::pair<const char*, std::size_t>> changes{{"a", 0},   {"b", 0}, {"a", 2}, {"a", 2},
                                                                   {"bad", 2}, {"c", 5}, {"b", 5}};
    for (const auto& [folder, flushedAfter] : changes) {
        sync.folderChanged(folder);
        std::size_t flushed = 0;
        for (const auto& group : groups) flushed += group.size();
        EXPECT_EQ(flushed, flushedAfter) << "after a change in " << folder;
        groups.emplace_back();
    }
    const std::vector<smptool::FolderFailure> failures = sync.flushFolders();
    std::vector<std::string> flushed;
    for (const auto& group : groups) flushed.insert(flushed.end(), group.begin(), group.end());
    // Within a group, folders keep the order in which they first changed. A folder flushed in one
    // group is flushed again if it changes in a later one, as a and b are.
    EXPECT_EQ(flushed, (std::vector<std::string>{"a", "b", "a", "bad", "c", "b"}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].folder, "bad");
    EXPECT_EQ(failures[0].reason, "input/output error");
    // Failures are handed over once: a second call has no pending folders and does not repeat the
    // old failure.
    EXPECT_TRUE(sync.flushFolders().empty());
}

}  // namespace
}  // namespace tarn::test
