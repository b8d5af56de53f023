// SPDX-License-Identifier: MIT
// Temporary names of bounded length that only smptool makes, and a cleanup
// that removes a temporary only when it is shown to be ours and abandoned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/smptool/output/output_file.h"
#include "tools/smptool/output/stale_temporaries.h"
#include "tools/smptool/output/temporary_lock.h"
#include "tools/smptool/output/temporary_names.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::OutputName;

std::string leafOf(const std::string& path) { return fs::path(path).filename().string(); }

TEST(TemporaryNames, StayShortWhateverTheOutputsNameAndAreReadBackAsOurs) {
    const std::string longest(251, 'x');  // with ".pdf", the longest name a folder takes
    const std::string accented = std::string(39, 'a') + "\xc3\xa9" + std::string(200, 'b');  // é across byte 40
    for (const std::string& name : {std::string("page.tif"), longest + ".pdf", accented}) {
        const std::string leaf = leafOf(smptool::temporaryNameFor("dir/" + name));
        SCOPED_TRACE(leaf);
        EXPECT_LE(leaf.size(), 1 + smptool::TEMPORARY_PREFIX_BYTES + 9 + smptool::TEMPORARY_HOST_BYTES + 30);
        EXPECT_EQ(leaf.compare(0, 1 + std::min<std::size_t>(name.size(), 5), "." + name.substr(0, 5)), 0);
        const auto owner = smptool::temporaryOwner(leaf);
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->host, smptool::temporaryHostName());
    }
    // The prefix is cut before a character, never inside one.
    const std::string cut = leafOf(smptool::temporaryNameFor(accented));
    EXPECT_EQ(cut.substr(0, 41), "." + std::string(39, 'a') + ".");
    EXPECT_NE(smptool::temporaryNameFor("page.tif"), smptool::temporaryNameFor("page.tif"));
    EXPECT_EQ(smptool::temporaryOwner(leafOf(smptool::temporaryNameFor("page.tif", "node-01.cluster")))->host,
              "node-01.cluster");
}

TEST(TemporaryNames, NamesNotMadeByUsAreNotOurs) {
    const std::string fresh = leafOf(smptool::temporaryNameFor("page.tif"));
    const std::size_t checkAt = fresh.size() - 5;  // the last digit of the check, before ".tmp"
    std::string badCheck = fresh;
    badCheck[checkAt] = badCheck[checkAt] == '0' ? '1' : '0';
    std::string otherPrefix = fresh;
    otherPrefix[1] = 'q';  // the output's name changed: the check no longer fits
    const std::string host = smptool::temporaryHostName();
    const std::vector<std::string> names{
        badCheck,
        otherPrefix,
        fresh.substr(1),                             // not hidden
        fresh + ".tif",                              // not a temporary's suffix
        ".page.tif.smptool-" + host + "-123-4.tmp",  // an older form, which anyone can type
        ".page.tif.smptool-" + host + "-0123456789abcdef-0123abcd.tmp",
        ".page.tif.smptool--" + fresh.substr(fresh.size() - 30),  // no host
    };
    for (const std::string& name : names) EXPECT_FALSE(smptool::temporaryOwner(name).has_value()) << name;
}

// What a batch's cleanup does with each kind of file named as one of ours.
TEST(StaleTemporaries, OnlyOurAbandonedFilesGo) {
    TempFolder folder;
    const std::string output = (folder.path() / "page.tif").string();
    std::string error;
    const auto abandoned = [&] {
        smptool::HeldTemporary held;
        EXPECT_TRUE(smptool::createHeldTemporary(output, held, error)) << error;
        smptool::closeNativeFile(held.file);  // the writer ends: its lock goes
        return held.path;
    };
    const std::string stale = abandoned();
    fs::create_directory(folder.path() / "deep");
    const std::string deepStale = abandoned();
    fs::rename(deepStale, folder.path() / "deep" / leafOf(deepStale));
    smptool::HeldTemporary live;
    ASSERT_TRUE(smptool::createHeldTemporary(output, live, error)) << error;
    std::vector<std::string> kept{live.path, smptool::temporaryNameFor(output)};
    fs::create_directory(kept.back());  // a folder with one of our names
#ifndef _WIN32
    // A link to an abandoned one, and one that someone linked elsewhere to keep.
    const std::string target = abandoned();
    fs::rename(target, folder.path() / "target");
    kept.push_back(smptool::temporaryNameFor(output));
    fs::create_symlink(folder.path() / "target", kept.back());
    kept.push_back(abandoned());
    fs::create_hard_link(kept.back(), folder.path() / "kept-by-someone");
    if (geteuid() == 0) {
        kept.push_back(abandoned());  // another user's
        ASSERT_EQ(chown(kept.back().c_str(), 65534, 65534), 0);
    }
#endif

    // Another machine's, whose writer this one cannot see: kept, and listed.
    const std::string elsewhere = smptool::temporaryNameFor(output, "node-02");
    std::ofstream(elsewhere) << "partial";
    kept.push_back(elsewhere);

    const smptool::StaleTemporaries result = smptool::removeStaleTemporaries(folder.path().string());
    ASSERT_EQ(result.otherMachines.size(), 1u);
    EXPECT_EQ(result.otherMachines[0].path, elsewhere);
    EXPECT_EQ(result.otherMachines[0].host, "node-02");
    const std::string deep = (folder.path() / "deep" / leafOf(deepStale)).string();
    EXPECT_EQ(std::set<std::string>(result.removed.begin(), result.removed.end()),
              (std::set<std::string>{stale, deep}));
    EXPECT_TRUE(result.failed.empty());
    for (const std::string& path : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    smptool::closeNativeFile(live.file);
    // Its writer gone, the live one goes too.
    const smptool::StaleTemporaries later = smptool::removeStaleTemporaries(folder.path().string());
    EXPECT_EQ(later.removed, std::vector<std::string>{live.path});
}

// Only a file (or a link to one, by the file's name) counts as an output
// that exists; a FIFO is written into; the rest cannot be written.
TEST(OutputNames, OnlyAFileIsAnExistingOutput) {
    TempFolder folder;
    const fs::path file = folder.path() / "file.tif";
    std::ofstream(file) << "done";
    fs::create_directory(folder.path() / "folder.tif");
    const fs::path readOnly = folder.path() / "read-only.tif";
    std::ofstream(readOnly) << "kept";
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    struct Case {
        std::string path;
        OutputName state;
        const char* why;
        std::string target;  // where the output goes, for a file
        bool writeProtected;
    };
    std::vector<Case> cases{
        {(folder.path() / "free.tif").string(), OutputName::Free, "", (folder.path() / "free.tif").string(), false},
        {file.string(), OutputName::File, "", file.string(), false},
        {readOnly.string(), OutputName::File, "", readOnly.string(), true},
        {(folder.path() / "folder.tif").string(), OutputName::Folder, "a folder", {}, false},
    };
#ifndef _WIN32
    fs::create_symlink(file, folder.path() / "link.tif");
    fs::create_symlink(folder.path() / "nothing", folder.path() / "dangling.tif");
    ASSERT_EQ(mkfifo((folder.path() / "fifo.tif").c_str(), 0600), 0);
    ASSERT_EQ(mknod((folder.path() / "socket.tif").c_str(), S_IFSOCK | 0600, 0), 0);
    // The link's file, by its own name: replaced there, the link kept.
    cases.push_back({(folder.path() / "link.tif").string(), OutputName::File, "", fs::canonical(file).string(), false});
    cases.push_back(
        {(folder.path() / "dangling.tif").string(), OutputName::Other, "symbolic link to nothing", {}, false});
    cases.push_back({(folder.path() / "fifo.tif").string(), OutputName::Stream, "", {}, false});
    cases.push_back({(folder.path() / "socket.tif").string(), OutputName::Other, "a socket", {}, false});
#endif
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(smptool::outputNameState(c.path, why), c.state) << c.path;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
        const smptool::OutputTarget target = smptool::outputTarget(c.path);
        if (c.state == OutputName::File || c.state == OutputName::Free) {
            EXPECT_EQ(target.path, c.target) << c.path;
        }
        EXPECT_EQ(target.writeProtected, c.writeProtected) << c.path;

        // Publishing without --overwrite: a free name is taken, a file kept,
        // anything else fails, never "already exists".
        const std::string temporary = smptool::temporaryNameFor(c.path);
        std::ofstream(temporary) << "new";
        std::string error;
        const smptool::PublishResult result = smptool::publishOutput(temporary, c.path, false, error);
        const smptool::PublishResult expected = c.state == OutputName::Free   ? smptool::PublishResult::Published
                                                : c.state == OutputName::File ? smptool::PublishResult::AlreadyExists
                                                                              : smptool::PublishResult::Failed;
        EXPECT_EQ(result, expected) << c.path << ": " << error;
        if (expected == smptool::PublishResult::Failed) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
        EXPECT_FALSE(fs::exists(temporary));
    }
    for (const auto& [path, content] : {std::pair{file, "done"}, {readOnly, "kept"}}) {
        std::string kept;
        std::getline(std::ifstream(path) >> std::ws, kept);
        EXPECT_EQ(kept, content);
    }
    // Windows removes no read-only file: the folder's cleanup needs it writable.
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace tarn::test
