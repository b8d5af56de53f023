// SPDX-License-Identifier: MIT
// Nothing skipped, hidden or lost in silence at the output end: names that
// are not files fail, messages name what the user asked for, a document
// names every damaged input, standard output leaves no copy and survives a
// closed pipe, long names work, and the report is valid UTF-8, page
// numbers as given, added to by every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "smptool/command_run.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/conversion/page_report.h"
#include "tools/smptool/conversion/report_text.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/output/output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <thread>
#endif

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

// Runs the convert and batch commands inside the test process on small generated SMP pages and
// judges them by exit status, captured messages and the files left on disk. Helpers build the
// inputs, damage some of them, and wrap each command so that a test gets its status and text
// together. Every test works in its own temporary folder. Where a test runs a command twice into
// the same place, the second run depends on what the first one left there.
std::string writeSmp(const fs::path& path, std::uint32_t seed, std::int32_t height = 16) {
    fs::create_directories(path.parent_path());
    const smptool::FileOutcome written =
        smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, {}, makePage(64, height, seed));
    EXPECT_TRUE(written.ok) << written.message;
    return path.string();
}

// Cuts the SMP file's coded data in half: a strict read fails it.
void damage(const std::string& path) {
    // The whole file is read before it is reopened, because opening with trunc empties it.
    std::vector<std::uint8_t> bytes = readAll(path);
    // The first 128 bytes do not count towards the half: a file of 1128 bytes loses 500 and keeps
    // 628. The sizes are unsigned, so the file must hold at least 128 bytes.
    bytes.resize(bytes.size() - (bytes.size() - 128) / 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CommandRun batch(const fs::path& source, const fs::path& destination, ImageFormat to, bool join = false,
                 const std::string& report = {}, bool overwrite = false) {
    smptool::BatchCommandOptions options;
    options.plan.source = source.string();
    options.plan.destination = destination.string();
    options.plan.to = to;
    options.plan.joinFolders = join;
    options.run.threads = 2;
    options.run.overwrite = overwrite;
    options.reportPath = report;
    return runBatchCommand(options);
}

CommandRun convert(std::vector<std::string> inputs, const std::string& output, const std::string& report = {},
                   std::FILE* out = stdout, int page = 1, bool overwrite = false) {
    smptool::ConvertOptions options;
    options.inputs = std::move(inputs);
    options.output = output;
    options.overwrite = overwrite;
    options.reportPath = report;
    options.read.page = page;
    if (output == "-") options.to = ImageFormat::Pbm;
    return runConvertCommand(options, stdin, out);
}

// A last line without a newline is returned too, so a cut record counts as a line. Binary mode
// keeps the bytes as they were written.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> all;
    for (std::string line; std::getline(file, line);) all.push_back(line);
    return all;
}

TEST(UnwrittenOutputs, ANameThatIsNotAFileFailsEveryRunAndIsNeverSkipped) {
    TempFolder folder;
    writeSmp(folder.path() / "src" / "a.smp", 1);
    writeSmp(folder.path() / "src" / "b.smp", 2);
    writeSmp(folder.path() / "src" / "c.smp", 3);
    const fs::path destination = folder.path() / "dst";
    fs::create_directories(destination / "a.pbm");
    std::vector<std::string> failing{(destination / "a.pbm").string()};
#ifndef _WIN32
    fs::create_symlink(folder.path() / "nowhere", destination / "b.pbm");
    failing.push_back((destination / "b.pbm").string());
#endif
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const CommandRun run = batch(folder.path() / "src", destination, ImageFormat::Pbm);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << run.messages;
        // The files beside them are converted once, then skipped; they fail every time.
        const std::string others = std::to_string(3 - failing.size());
        const std::string counts =
            (round == 0 ? others + " converted, 0 skipped, " : "0 converted, " + others + " skipped, ") +
            std::to_string(failing.size()) + " failed";
        EXPECT_NE(run.messages.find(counts), std::string::npos) << run.messages;
        for (const std::string& path : failing)
            EXPECT_NE(run.messages.find(path + ": "), std::string::npos) << run.messages;
        EXPECT_TRUE(fs::is_regular_file(destination / "c.pbm"));
    }
}

TEST(Messages, AMissingFolderIsNamedAsTheOutputNotItsTemporary) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1);
    const std::string output = (folder.path() / "nodir" / "x.pbm").string();
    const CommandRun run = convert({input}, output);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find(output + ": "), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("no folder"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find(".smptool-"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find("/proc/"), std::string::npos) << run.messages;
}

TEST(Messages, AJoinedDocumentNamesEveryDamagedInputAndCountsDocuments) {
    if (!smptool::formatAvailable(ImageFormat::Tiff)) GTEST_SKIP() << "no multi-page format in this build";
    TempFolder folder;
    const fs::path box = folder.path() / "src" / "box";
    std::vector<std::string> pages;
    for (int i = 1; i <= 5; ++i) pages.push_back(writeSmp(box / ("p" + std::to_string(i) + ".smp"), i, 40));
    damage(pages[1]);
    damage(pages[3]);
    const CommandRun run = batch(folder.path() / "src", folder.path() / "dst", ImageFormat::Tiff, true);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find("1 failed of 1 documents"), std::string::npos) << run.messages;
    const std::string summary = run.messages.substr(run.messages.find("smptool: failed:"));
    for (const std::size_t damaged : {1u, 3u})
        EXPECT_NE(summary.find(pages[damaged] + ": "), std::string::npos) << summary;
    EXPECT_EQ(summary.find(pages[0]), std::string::npos) << summary;
    EXPECT_FALSE(fs::exists(folder.path() / "dst" / "box.tif"));

    const CommandRun one = convert(pages, (folder.path() / "doc.tif").string());
    EXPECT_EQ(one.status, smptool::EXIT_SOME_FAILED);
    EXPECT_LT(one.messages.find(pages[1] + ": "), one.messages.find(pages[3] + ": ")) << one.messages;
}

TEST(LongNames, ANameOfTheLongestLengthIsWrittenAndReplaced) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "src" / (std::string(251, 's') + ".smp"), 1);
    const std::string output = (folder.path() / (std::string(251, 'o') + ".pbm")).string();
    for (int round = 0; round < 2; ++round) {  // written, then replaced
        const CommandRun run = convert({input}, output);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    }
    EXPECT_TRUE(fs::is_regular_file(output));
    for (int round = 0; round < 2; ++round) {
        const CommandRun run = batch(folder.path() / "src", folder.path() / "dst", ImageFormat::Pbm, false, {}, true);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_NE(run.messages.find("1 converted"), std::string::npos) << run.messages;
    }
}

#ifndef _WIN32
TEST(StandardOutput, AClosedPipeFailsWithAMessageAndNoCopyIsLeft) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1, 2000);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads
    std::FILE* out = fdopen(ends[1], "wb");
    ASSERT_NE(out, nullptr);
    const CommandRun run = convert({input}, "-", {}, out);  // a SIGPIPE would end the test here
    std::fclose(out);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find("-: cannot write standard output: "), std::string::npos) << run.messages;

    // The private file the output goes through has no name, and only its owner may read it.
    smptool::OutputSync sync(false);
    smptool::OutputFile stream("-", sync, smptool::OutputFile::Kind::Unnamed, stdout);
    ASSERT_TRUE(stream.ready()) << stream.error();
    EXPECT_EQ(stream.writePath().rfind("/proc/self/fd/", 0), 0u) << stream.writePath();
    struct stat info;
    ASSERT_EQ(stat(stream.writePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 0u);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}
#endif

std::string text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = readAll(path.string());
    return {bytes.begin(), bytes.end()};
}

// A write-protected output (read-only on Windows) is refused as cp refuses
// it, untouched; --overwrite replaces it, and it stays protected.
TEST(OutputNames, AWriteProtectedFileIsReplacedOnlyWhenAsked) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1, 40);
    const fs::path reference = folder.path() / "reference.pbm";
    ASSERT_EQ(convert({input}, reference.string()).status, smptool::EXIT_DONE);
    const fs::path file = folder.path() / "protected.pbm";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const CommandRun refused = convert({input}, file.string());
    EXPECT_EQ(refused.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(refused.messages.find(file.string() + ": the output exists and is write-protected (--overwrite"),
              std::string::npos)
        << refused.messages;
    EXPECT_EQ(text(file), "old");
    const CommandRun replaced = convert({input}, file.string(), {}, stdout, 1, true);
    EXPECT_EQ(replaced.status, smptool::EXIT_DONE) << replaced.messages;
    EXPECT_EQ(text(file), text(reference));
    EXPECT_TRUE(smptool::outputTarget(file.string()).writeProtected);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);  // for the folder's cleanup on Windows
}

#ifndef _WIN32

fs::perms permsOf(const fs::path& path) { return fs::status(path).permissions(); }

// What arrives through a pipe or FIFO while a command writes into it. The
// reader holds a write end of its own until finish(), so that it never
// waits for a writer that does not come, whatever the command does.
class StreamReader {
public:
    // Reads the pipe it makes; path() names its write end for a link.
    StreamReader() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        start(ends[0], ends[1]);
    }
    // Reads the FIFO at `fifo`.
    explicit StreamReader(const fs::path& fifo) {
        const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(in, 0) << fifo;
        const int keep = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // a reader is there: no wait
        EXPECT_GE(keep, 0) << fifo;
        fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
        start(in, keep);
    }
    ~StreamReader() { finish(); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(keep_); }
    const std::string& finish() {
        if (keep_ >= 0) close(keep_);
        keep_ = -1;
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }

private:
    void start(int in, int keep) {
        keep_ = keep;
        thread_ = std::thread([this, in] {
            char buffer[4096];
            for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
                bytes_.append(buffer, static_cast<std::size_t>(n));
            close(in);
        });
    }
    int keep_ = -1;
    std::string bytes_;
    std::thread thread_;
};

// Only our own outputs are replaced: what else has the output's name is
// written into (a device, a FIFO), followed (a link), refused (a
// write-protected file, unless asked; a socket), never turned into a file.
TEST(OutputNames, WhatHasTheNameIsWrittenIntoFollowedRefusedOrReplacedAsAsked) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1, 40);
    const fs::path reference = folder.path() / "reference.pbm";
    ASSERT_EQ(convert({input}, reference.string()).status, smptool::EXIT_DONE);
    const std::string expected = text(reference);
    ASSERT_FALSE(expected.empty());

    {  // A FIFO is written into and stays a FIFO.
        const fs::path fifo = folder.path() / "fifo.pbm";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        StreamReader reader(fifo);
        const CommandRun run = convert({input}, fifo.string());
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_EQ(reader.finish(), expected);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    }
    {  // A link to standard output, as `ln -s /proc/self/fd/1 so` makes: written into, the link kept.
        StreamReader reader;
        const fs::path link = folder.path() / "so.pbm";
        fs::create_symlink(reader.path(), link);
        const CommandRun run = convert({input}, link.string());
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_EQ(reader.finish(), expected);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    }
    {  // A link to a private file: the file is replaced, the link kept, the file still private.
        const fs::path file = folder.path() / "private.pbm";
        std::ofstream(file) << "old";
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path link = folder.path() / "link.pbm";
        fs::create_symlink(file.filename(), link);
        const CommandRun run = convert({input}, link.string());
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(text(file), expected);
        EXPECT_EQ(permsOf(file), fs::perms::owner_read | fs::perms::owner_write);
    }
    {  // A socket cannot be written into: it fails, named, and stays.
        const fs::path socket = folder.path() / "socket.pbm";
        ASSERT_EQ(mknod(socket.c_str(), S_IFSOCK | 0600, 0), 0);
        const CommandRun run = convert({input}, socket.string());
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
        EXPECT_NE(run.messages.find(socket.string() + ": the output's name is a socket"), std::string::npos)
            << run.messages;
        EXPECT_TRUE(fs::is_socket(fs::symlink_status(socket)));
    }
}

// A device node at the output's name is written into and stays a device:
// into a null device the output vanishes, into a full one it fails.
// Making one takes root; a plain user's run writes into /dev/full itself,
// which it cannot replace anyway.
TEST(OutputNames, ADeviceIsWrittenIntoAndStaysADevice) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1);
    struct Device {
        const char* name;
        unsigned minor;  // of the memory devices, major 1
        bool fails;
    };
    std::size_t made = 0;
    for (const Device& device : {Device{"null.pbm", 3, false}, Device{"full.pbm", 7, true}}) {
        SCOPED_TRACE(device.name);
        fs::path node = folder.path() / device.name;
        // A container may let root make a node but not open it.
        const bool usable = geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, device.minor)) == 0 &&
                            access(node.c_str(), W_OK) == 0 && close(open(node.c_str(), O_WRONLY)) == 0;
        if (usable) {
            ++made;
        } else if (device.fails) {
            node = "/dev/full";
        } else {
            continue;
        }
        smptool::ConvertOptions options;
        options.inputs = {input};
        options.output = node.string();
        options.to = ImageFormat::Pbm;  // /dev/full has no extension
        const CommandRun run = runConvertCommand(options);
        EXPECT_EQ(run.status, device.fails ? smptool::EXIT_SOME_FAILED : smptool::EXIT_DONE) << run.messages;
        if (device.fails) {
            EXPECT_NE(run.messages.find(node.string() + ": cannot write into it: "), std::string::npos) << run.messages;
        }
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(node)));
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".smptool-"), std::string::npos) << entry.path();
        }
    }
    if (made == 0) GTEST_SKIP() << "device nodes need root (and a container that lets them open): /dev/full only";
}

// The batch takes the same rules: a FIFO is written into on every run, a
// link to a file is an output done (skipped) or, with --overwrite, followed
// and replaced at its file, a socket fails every run.
TEST(OutputNames, TheBatchWritesIntoFollowsAndRefusesAsConvertDoes) {
    TempFolder folder;
    const fs::path source = folder.path() / "src";
    const std::string fifoInput = writeSmp(source / "fifo.smp", 1);
    writeSmp(source / "link.smp", 2);
    writeSmp(source / "socket.smp", 3);
    const fs::path destination = folder.path() / "dst";
    fs::create_directories(destination);
    const fs::path fifo = destination / "fifo.pbm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path file = folder.path() / "elsewhere.pbm";
    std::ofstream(file) << "old";
    fs::create_symlink(file, destination / "link.pbm");
    const fs::path socket = destination / "socket.pbm";
    ASSERT_EQ(mknod(socket.c_str(), S_IFSOCK | 0600, 0), 0);
    const fs::path reference = folder.path() / "reference.pbm";
    ASSERT_EQ(convert({fifoInput}, reference.string()).status, smptool::EXIT_DONE);

    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        StreamReader reader(fifo);
        const CommandRun run = batch(source, destination, ImageFormat::Pbm, false, {}, overwrite);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << run.messages;
        EXPECT_NE(
            run.messages.find(overwrite ? "2 converted, 0 skipped, 1 failed" : "1 converted, 1 skipped, 1 failed"),
            std::string::npos)
            << run.messages;
        EXPECT_NE(run.messages.find(socket.string() + ": the output's name is a socket"), std::string::npos)
            << run.messages;
        EXPECT_EQ(reader.finish(), text(reference));
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(destination / "link.pbm")));
        EXPECT_TRUE(fs::is_socket(fs::symlink_status(socket)));
        EXPECT_EQ(text(file) == "old", !overwrite);
    }
}
#endif

TEST(ReportText, EveryNameIsValidUtf8AndNoTwoNamesComeOutTheSame) {
    const std::vector<std::string> names{
        "caf\xc3\xa9",              // é
        "caf\xe9",                  // the byte E9 alone
        "\xc0\xaf",                 // an overlong '/'
        "\xed\xa0\x80",             // a surrogate
        "\xf4\x90\x80\x80",         // past U+10FFFF
        "\xf0\x9f\x93\x84",         // U+1F4C4, kept
        "cut\xe2\x82",              // a sequence cut short
        "tab\there \"quoted\" \\",  // escapes
    };
    // Bad bytes are replaced in the readable name, which could make different names look alike.
    // The set takes whole lines, so the exact bytes in hexadecimal keep them apart.
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const std::string line = smptool::PageReport::line(name, 1, "out.pdf", smptool::CarryAction::Copied, 0);
        SCOPED_TRACE(line);
        EXPECT_TRUE(smptool::isWellFormedUtf8(line));
        // JSON allows no raw tab inside a string, so it has to come out escaped.
        EXPECT_EQ(line.find('\t'), std::string::npos);
        EXPECT_TRUE(seen.insert(line).second);
        // The exact bytes are there whenever the name is not UTF-8.
        const bool utf8 = smptool::isWellFormedUtf8(name);
        // Both sides are truth values, so this checks two things: the field is present for a
        // malformed name and absent for a valid one.
        EXPECT_EQ(line.find("\"input_bytes\": \"" + smptool::hexBytes(name) + "\"") != std::string::npos, !utf8);
        if (utf8) {
            // Three bytes stop short of the tab in the last name, which is escaped, and are enough
            // to show that U+1F4C4 is written as itself and not as an escape.
            EXPECT_NE(line.find(name.substr(0, 3)), std::string::npos);
        }
    }
    EXPECT_EQ(smptool::jsonText("\xf0\x9f\x93\x84"), "\"\xf0\x9f\x93\x84\"");
    // The lone byte E9 becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(smptool::jsonText("a\xe9"), "\"a\xef\xbf\xbd\"");
}

TEST(Report, RerunsAddToItAndACutLastLineIsEnded) {
    TempFolder folder;
    const std::string report = (folder.path() / "report.jsonl").string();
    std::ofstream(report, std::ios::binary) << "{\"input\": \"first run\"}\n{\"input\": \"cut";
    const std::string input = writeSmp(folder.path() / "a.smp", 1);
    for (int round = 0; round < 2; ++round) {
        const CommandRun run = convert({input}, (folder.path() / "a.pbm").string(), report);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    }
    const std::vector<std::string> all = lines(report);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "{\"input\": \"first run\"}");
    EXPECT_EQ(all[1], "{\"input\": \"cut");
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_EQ(all[i].rfind("{\"input\": " + smptool::jsonText(input) + ", \"page\": 1,", 0), 0u) << all[i];
}

TEST(Report, PageNumbersAreTheOnesGiven) {
    if (!smptool::formatAvailable(ImageFormat::Tiff)) GTEST_SKIP() << "no multi-page format in this build";
    TempFolder folder;
    const std::string a = writeSmp(folder.path() / "a.smp", 1);
    const std::string b = writeSmp(folder.path() / "b.smp", 2);
    const std::string c = writeSmp(folder.path() / "c.smp", 3);
    const std::string tif = (folder.path() / "three.tif").string();
    ASSERT_EQ(convert({a, b, c}, tif).status, smptool::EXIT_DONE);
    const std::string report = (folder.path() / "report.jsonl").string();
    for (const int page : {2, 3}) {
        const CommandRun run =
            convert({tif}, (folder.path() / ("p" + std::to_string(page) + ".pbm")).string(), report, stdout, page);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    }
    const std::vector<std::string> all = lines(report);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find("\"page\": 2,"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("\"page\": 3,"), std::string::npos) << all[1];
}

}  // namespace
}  // namespace tarn::test
