// SPDX-License-Identifier: MIT
// Batch conversion over a real folder tree, as smptool runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "smptool/captured_output.h"
#include "smptool/command_run.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/batch/batch_plan.h"
#include "tools/smptool/batch/batch_runner.h"
#include "tools/smptool/batch/progress.h"
#include "tools/smptool/batch_command.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

// makePage gives the same pixels for the same size and seed, which lets a test rebuild a page to
// compare with instead of keeping it. ASSERT_TRUE needs a void function, and a failure here ends
// only this helper: the calling test is marked failed but goes on.
void writePage(const fs::path& path, std::uint32_t seed) {
    fs::create_directories(path.parent_path());
    const smptool::FileOutcome written =
        smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, {}, makePage(64, 16, seed));
    ASSERT_TRUE(written.ok) << written.message;
}

// The format the batch writes: TIFF where this build has it, else PGM.
ImageFormat outputFormat() {
    // Runs and expected names both take their format from here, so they agree in a build with TIFF
    // and in one without it.
    return smptool::formatAvailable(ImageFormat::Tiff) ? ImageFormat::Tiff : ImageFormat::Pgm;
}

// The names under a tree of converted files: `stems` with the output's extension.
std::set<std::string> outputs(std::initializer_list<const char*> stems, ImageFormat format = outputFormat()) {
    // A set, so that it compares directly with what filesUnder gives, whatever order the folders
    // are listed in. Nothing is put between stem and extension, so formatExtension has to bring
    // its own dot.
    std::set<std::string> names;
    for (const char* stem : stems) names.insert(std::string(stem) + smptool::formatExtension(format));
    return names;
}

// Throws when root does not exist, so callers that may have no output folder check for it first.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // generic_string writes forward slashes on Windows too, so one list of expected names such
        // as "letters/b" serves every platform.
        if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(root).generic_string());
    }
    return names;
}

// adjust is a plain function pointer, so only a lambda without captures converts to it. A test
// that has to pass a value in keeps it in a static variable, which a lambda may use without
// capturing.
CommandRun runBatch(const fs::path& source, const fs::path& destination, ImageFormat to,
                    void (*adjust)(smptool::BatchCommandOptions&) = nullptr) {
    smptool::BatchCommandOptions options;
    options.plan.source = source.string();
    options.plan.destination = destination.string();
    options.plan.to = to;
    // With four workers the order in which files finish is not fixed, so the tests search the
    // messages for fragments and do not compare them whole.
    options.run.threads = 4;
    // Called last, so that a test can override any of the settings above.
    if (adjust != nullptr) adjust(options);
    return runBatchCommand(options);
}

// Four pages at three depths, each with its own seed, and one file that is no image. Each test
// gets a new fixture object and with it a new folder, so the tests may change the tree freely.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = folder.path() / "archive";
        destination = folder.path() / "converted";
        writePage(source / "a.smp", 1);
        writePage(source / "letters" / "b.smp", 2);
        // The extension in capitals checks that inputs are chosen without regard to case. The
        // counts of four files in the tests include this one.
        writePage(source / "letters" / "2019" / "c.SMP", 3);
        writePage(source / "letters" / "2019" / "d.smp", 4);
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the test body runs.
        std::ofstream(source / "notes.txt") << "not an image, not chosen";
    }
    TempFolder folder;
    fs::path source;
    fs::path destination;
};

TEST_F(BatchTest, MirrorsTheTreeAndEveryOutputReadsBackAsItsInput) {
    const CommandRun run = runBatch(source, destination, outputFormat());
    EXPECT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(filesUnder(destination), outputs({"a", "letters/b", "letters/2019/c", "letters/2019/d"}));
    EXPECT_NE(run.messages.find("4 converted, 0 skipped, 0 failed of 4 files"), std::string::npos) << run.messages;
    host::Image back;
    // outputs with a single stem gives a set of one name, and begin() is that name with the
    // build's extension.
    const std::string converted = (destination / *outputs({"letters/2019/c"}).begin()).string();
    ASSERT_TRUE(smptool::readImage(builtModule(), converted, outputFormat(), {}, back).ok);
    // Seed 3 is the one SetUp gave c.SMP, so a page that ended up under another file's name would
    // show as a difference. An empty string means the pages are equal.
    EXPECT_EQ(pixelDifference(makePage(64, 16, 3), back), "");

    // And back again, from the converted files.
    const fs::path again = folder.path() / "again";
    // The inputs are now the converted files, so the plan must be told their format; without it,
    // as the other tests show, .smp files are looked for.
    const CommandRun backRun = runBatch(destination, again, ImageFormat::Smp,
                                        [](smptool::BatchCommandOptions& o) { o.plan.from = outputFormat(); });
    EXPECT_EQ(backRun.status, 0) << backRun.messages;
    EXPECT_EQ(filesUnder(again).size(), 4u);
}

// A destination inside the source, of the inputs' own format, is never
// walked: not before it exists (the walk then compares no folder with it),
// nor once it holds outputs, nor through a link to it.
TEST_F(BatchTest, ADestinationInsideTheSourceIsLeftOutOfTheWalk) {
    // Only the plan is made here and nothing is converted, so the tree changes only where the test
    // itself writes to it.
    smptool::PlanRequest request;
    request.source = source.string();
    request.destination = (source / "letters" / "converted").string();
    request.to = ImageFormat::Smp;
    // Plans afresh at each call, so that each check sees the tree as it stands at that moment.
    const auto inputsPlanned = [&request] {
        std::set<std::string> inputs;
        for (const smptool::BatchItem& item : smptool::planBatch(request).items) inputs.insert(item.relative);
        return inputs;
    };
    const std::set<std::string> tree{"a.smp", "letters/b.smp", "letters/2019/c.SMP", "letters/2019/d.smp"};
    EXPECT_EQ(inputsPlanned(), tree) << "no destination yet";
    // If the destination were walked, this page would appear as a fifth input,
    // letters/converted/b.smp.
    writePage(source / "letters" / "converted" / "b.smp", 5);
    EXPECT_EQ(inputsPlanned(), tree) << "a destination holding an output";
    std::error_code failure;
    // The link sits at the top of the source, so the walk meets the destination under a path that
    // does not match its name. The error_code form does not throw where links are refused, and the
    // check is then left out.
    fs::create_directory_symlink(source / "letters" / "converted", source / "outputs", failure);
    if (!failure) {
        EXPECT_EQ(inputsPlanned(), tree) << "a link to the destination";
    }
}

#ifndef _WIN32
// A link to a folder is followed: its files are converted and counted under
// the link's path, alone or joined into documents. A link back to a folder
// that holds it is named, not followed, and its files are converted once.
TEST_F(BatchTest, LinksToFoldersAreFollowedAndALoopIsNamed) {
    // Outside the source, so its two pages can be reached only through the link.
    const fs::path elsewhere = folder.path() / "elsewhere";
    writePage(elsewhere / "e.smp", 5);
    writePage(elsewhere / "deeper" / "f.smp", 6);
    fs::create_directory_symlink(elsewhere, source / "linked");
    const fs::path loop = source / "letters" / "back";
    fs::create_directory_symlink(source, loop);
    struct Case {
        bool join;
        std::set<std::string> outputs;
        const char* counts;
    };
    // Four files of the tree and two behind the link. If the loop were followed, the same pages
    // would come again under letters/back and the count would be higher.
    std::vector<Case> cases{
        {false, outputs({"a", "letters/b", "letters/2019/c", "letters/2019/d", "linked/e", "linked/deeper/f"}),
         "6 converted, 0 skipped, 0 failed of 6 files"}};
    if (smptool::formatAvailable(ImageFormat::Tiff)) {
        // One document for each folder that directly holds pages, which makes five out of six
        // files. The pages at the top go into a document named after the source folder itself,
        // archive.
        cases.push_back({true,
                         outputs({"archive", "letters", "letters/2019", "linked", "linked/deeper"}, ImageFormat::Tiff),
                         "5 converted, 0 skipped, 0 failed of 5 documents"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        // Outputs of the case before would otherwise be listed with this one's, or be skipped as
        // existing.
        fs::remove_all(destination);
        static bool join;
        join = c.join;
        const CommandRun run = runBatch(source, destination, c.join ? ImageFormat::Tiff : outputFormat(),
                                        [](smptool::BatchCommandOptions& o) { o.plan.joinFolders = join; });
        EXPECT_EQ(run.status, 0) << run.messages;
        EXPECT_NE(run.messages.find(c.counts), std::string::npos) << run.messages;
        EXPECT_EQ(filesUnder(destination), c.outputs);
        // Said as it is found and again in the summary.
        const std::size_t first = run.messages.find(loop.string() + ": a link to a folder that holds it (a loop)");
        EXPECT_NE(first, std::string::npos) << run.messages;
        // The search starts at the first mention. That one has a colon after the path, so it
        // cannot match this pattern, which wants the path alone on an indented line.
        EXPECT_NE(run.messages.find("  " + loop.string() + "\n", first), std::string::npos) << run.messages;
    }
}
#endif

TEST_F(BatchTest, GoesOnPastBadFilesKeepsExistingOutputsAndNamesThemAll) {
    // A truncated file, an unreadable one (a link to nothing, which even
    // root cannot open), and an output that exists already.
    const std::vector<std::uint8_t> whole = readAll((source / "a.smp").string());
    // The header takes 70 bytes, so 90 leave it whole with 20 bytes of data after it: the file
    // opens as an image and fails only while its rows are decoded.
    std::ofstream(source / "letters" / "truncated.smp", std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), 90);
    // (Wine may refuse links to unprivileged programs; then that case is left out.)
    std::error_code noLinks;
    fs::create_symlink(folder.path() / "gone.smp", source / "letters" / "unreadable.smp", noLinks);
    const bool unreadable = !noLinks;
    fs::create_directories(destination / "letters");
    const std::string existing = *outputs({"letters/b"}).begin();
    std::ofstream(destination / existing) << "kept";

    const CommandRun run = runBatch(source, destination, outputFormat());
    EXPECT_EQ(run.status, 1);
    // Converted are a, c and d; b is skipped because its output exists; the truncated file fails,
    // and the unreadable one too where the link could be made.
    const std::string counts =
        unreadable ? "3 converted, 1 skipped, 2 failed of 6 files" : "3 converted, 1 skipped, 1 failed of 5 files";
    EXPECT_NE(run.messages.find(counts), std::string::npos) << run.messages;
    const std::size_t summary = run.messages.find("smptool: batch:");
    ASSERT_NE(summary, std::string::npos);
    // From here on only the closing summary is searched, so a name that was printed just while the
    // batch ran does not count. The ASSERT before it matters: substr throws when given npos.
    const std::string closing = run.messages.substr(summary);
    for (const char* named : {"truncated.smp: the coded data ends", "skipped, the output exists",
                              unreadable ? "unreadable.smp: cannot open" : "failed:"}) {
        EXPECT_NE(closing.find(named), std::string::npos) << named << " missing from:\n" << closing;
    }
    // The truncated file's line says where its data ends, in the row after
    // the last one read, and how to keep those rows.
    std::smatch where;
    // The matches in where point into closing, so closing has to stay alive and unchanged while
    // they are read.
    ASSERT_TRUE(std::regex_search(closing, where,
                                  std::regex("truncated\\.smp: the coded data ends after row ([0-9]+) of the image, "
                                             "at row ([0-9]+), column [0-9]+, byte offset [0-9]+ of the coded data "
                                             "\\(--lenient keeps what can be read\\)")))
        << closing;
    EXPECT_EQ(std::stoi(where[2]), std::stoi(where[1]) + 1) << closing;
    // make_preferred turns the slashes into the platform's own, as the messages print them.
    EXPECT_NE(closing.find((destination / existing).make_preferred().string()), std::string::npos) << closing;
    {
        // Closed again before the next run: Windows replaces no open file.
        std::ifstream kept(destination / existing);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    }
    // Nothing half-written, no temporary left behind.
    EXPECT_EQ(filesUnder(destination), outputs({"a", "letters/b", "letters/2019/c", "letters/2019/d"}));

    // --overwrite replaces it.
    const CommandRun again =
        runBatch(source, destination, outputFormat(), [](smptool::BatchCommandOptions& o) { o.run.overwrite = true; });
    // With overwriting on, nothing is skipped: b joins the other three as converted, while the bad
    // inputs fail as before.
    EXPECT_NE(again.messages.find(unreadable ? "4 converted, 0 skipped, 2 failed" : "4 converted, 0 skipped, 1 failed"),
              std::string::npos)
        << again.messages;
    // The old content, "kept", is no image, so reading the file successfully proves that it was
    // replaced.
    host::Image replaced;
    EXPECT_TRUE(smptool::readImage(builtModule(), (destination / existing).string(), outputFormat(), {}, replaced).ok);
}

TEST_F(BatchTest, ShardsSplitTheFilesWithoutOverlap) {
    // A multiset keeps duplicates, so a file converted by two shards would show up twice and fail
    // the comparison at the end.
    std::multiset<std::string> seen;
    for (std::uint32_t k = 1; k <= 3; ++k) {
        const fs::path part = folder.path() / ("part" + std::to_string(k));
        static std::uint32_t shardIndex;
        shardIndex = k;
        const CommandRun run = runBatch(source, part, ImageFormat::Pbm, [](smptool::BatchCommandOptions& o) {
            o.plan.shard = {shardIndex, 3};
        });
        EXPECT_EQ(run.status, 0) << run.messages;
        // Shards are chosen by path, so one may get no files and make no folder, and filesUnder
        // would throw on it.
        if (fs::exists(part)) {
            for (const std::string& name : filesUnder(part)) seen.insert(name);
        }
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"a.pbm", "letters/b.pbm", "letters/2019/c.pbm", "letters/2019/d.pbm"}));
}

TEST_F(BatchTest, InputsThatWouldShareAnOutputAreNotLost) {
    // x.pbm and x.pnm are both netpbm input and both become x.smp.
    const fs::path netpbm = folder.path() / "netpbm";
    fs::create_directories(netpbm);
    for (const char* name : {"x.pbm", "x.pnm"}) {
        ASSERT_TRUE(
            smptool::writeImage(builtModule(), (netpbm / name).string(), ImageFormat::Pbm, {}, makePage(64, 8, 1)).ok);
    }
    const CommandRun run = runBatch(netpbm, destination, ImageFormat::Smp,
                                    [](smptool::BatchCommandOptions& o) { o.plan.from = ImageFormat::Pbm; });
    // A clash of outputs counts as a failed file, so the status is 1 although the other input was
    // converted. The message names x.pnm as the one refused.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("1 converted, 0 skipped, 1 failed of 2 files"), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("x.pnm: its output"), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("is also the output of"), std::string::npos) << run.messages;
}

TEST_F(BatchTest, ASourceThatIsNotAFolderOrHasNoFilesIsSaidSo) {
    const CommandRun missing = runBatch(folder.path() / "nowhere", destination, outputFormat());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.messages.find("nowhere: not a folder"), std::string::npos) << missing.messages;
    // The tree has no .pgm file. An empty batch is reported but is no error, unlike the missing
    // folder above: status 0 against 1.
    const CommandRun none = runBatch(source, destination, ImageFormat::Smp,
                                     [](smptool::BatchCommandOptions& o) { o.plan.from = ImageFormat::Pgm; });
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.messages.find("no pgm files found"), std::string::npos) << none.messages;
}

// A folder that cannot be listed holds files nobody counted: it fails the
// batch, named, and is counted apart from the files of the tree, not as
// one of them ("1 failed of 0 files").
TEST_F(BatchTest, AFolderThatCannotBeReadIsCountedApartFromTheFiles) {
    // The number of items is also the number of conversions expected, so the folder's failure is
    // checked both alone and next to a file that succeeds.
    for (const std::size_t items : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(items);
        smptool::BatchPlan plan;
        plan.destination = (destination / std::to_string(items)).string();
        if (items == 1) plan.items.push_back({{(source / "a.smp").string()}, plan.destination + "/a.tif", "a.smp"});
        const std::string unreadable = (source / "locked").string();
        // The plan is filled in by hand, so the test needs no folder that really refuses to be
        // listed, which would not work when run as root.
        plan.unreadableFolders.emplace_back(unreadable, "Permission denied");
        smptool::BatchOptions options;
        options.to = ImageFormat::Tiff;
        options.threads = 1;
        CapturedOutput messages;
        const smptool::BatchSummary summary = smptool::runBatch(builtModule(), plan, options, messages.stream());
        EXPECT_EQ(summary.failed, 0u);
        EXPECT_EQ(summary.converted, items);
        EXPECT_EQ(summary.foldersFailed, 1u);
        // An ASSERT, since the next line reads the first entry.
        ASSERT_EQ(summary.failures.size(), 1u);
        EXPECT_EQ(summary.failures[0].path, unreadable);
        smptool::printSummary(messages.stream(), summary);
        const std::string counts = std::to_string(items) + " converted, 0 skipped, 0 failed of " +
                                   std::to_string(items) + " files, and 1 folder failed in ";
        EXPECT_NE(messages.text().find(counts), std::string::npos) << messages.text();
        EXPECT_NE(messages.text().find(unreadable + ": cannot read the folder: Permission denied"), std::string::npos)
            << messages.text();
    }
}

TEST_F(BatchTest, AStopRequestStartsNoMoreFilesAndSaysSo) {
    // Set before the batch starts, so all four files are still waiting when it is first looked at.
    // Static, so that the lambda can take its address without a capture.
    static std::atomic<bool> stop{true};
    const CommandRun run =
        runBatch(source, destination, outputFormat(), [](smptool::BatchCommandOptions& o) { o.run.stop = &stop; });
    // 130 is the shell's convention for a program ended by an interrupt, 128 plus signal number 2.
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.messages.find("0 converted, 0 skipped, 0 failed, 4 not started (interrupted) of 4 files"),
              std::string::npos)
        << run.messages;
    // Either no destination at all or an empty one will do; existence is tested first because
    // filesUnder throws without it.
    EXPECT_FALSE(fs::exists(destination) && !filesUnder(destination).empty());
}

TEST(Shard, ParsingAndMembershipAreStable) {
    // Shards count from 1 up to their total, so 0 and 4 of 3 are refused, as are a total of zero,
    // a letter and anything left over after the number.
    EXPECT_FALSE(smptool::parseShard("0/3"));
    EXPECT_FALSE(smptool::parseShard("4/3"));
    EXPECT_FALSE(smptool::parseShard("1/0"));
    EXPECT_FALSE(smptool::parseShard("a/3"));
    EXPECT_FALSE(smptool::parseShard("1/3x"));
    ASSERT_TRUE(smptool::parseShard("3/3"));
    EXPECT_EQ(smptool::parseShard("2/7")->index, 2u);
    // The published FNV-1a 64 value: the same on every machine and build.
    EXPECT_EQ(smptool::pathHash("a"), 0xaf63dc4c8601ec8cULL);
    // Every path is in exactly one shard.
    for (const char* path : {"a.smp", "x/y/z.smp", "2019/03/fax-0001.smp"}) {
        int shards = 0;
        // Adds up the shards that claim the path: 0 would mean a file no machine converts, 2 a
        // file converted twice.
        for (std::uint32_t k = 1; k <= 5; ++k) shards += smptool::inShard(path, {k, 5}) ? 1 : 0;
        EXPECT_EQ(shards, 1) << path;
    }
}

TEST(ProgressBar, ShowsFilesRateAndTimeLeft) {
    // 120 files in 10 seconds are 12.0 a second, and the 280 left need 280 / 12 = 23.3 seconds,
    // shown as 0:23. The bar is 30% full, which fills nine cells.
    const std::string midway = smptool::Progress::barText(120, 400, 10.0, 79);
    EXPECT_EQ(midway.substr(0, 11), "[#########.");
    EXPECT_NE(midway.find(" 120/400 files  12.0 files/s  0:23 left"), std::string::npos) << midway;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and 400 / 3725 rounds to 0.1. Once all
    // files are done the time shown is the time taken.
    EXPECT_NE(smptool::Progress::barText(400, 400, 3725.0, 79).find("0.1 files/s  1:02:05 taken"), std::string::npos);
    // Nothing to do, or nothing done yet: no division by zero, no time left.
    EXPECT_NE(smptool::Progress::barText(0, 0, 0.0, 79).find("0/0 files  0.0 files/s"), std::string::npos);
    // With no file done there is no rate to reckon the remaining time from, so that part is left
    // out.
    EXPECT_EQ(smptool::Progress::barText(0, 10, 0.0, 79).find("left"), std::string::npos);
}

}  // namespace
}  // namespace tarn::test
