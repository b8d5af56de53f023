// SPDX-License-Identifier: MIT
// SMP files whose G3 data other fax software wrote: a page goes through the
// public coders (mgetty's pbm2g3, netpbm's pbmtog3) where they are
// installed, and through our own stream builder in pbm2g3's form everywhere;
// each stream, as the data of an SMP file, converts to exactly the page,
// strict and lenient, and is recoded (not carried) where it lies outside the
// profile of carried streams. mgetty's g32pbm and netpbm's g3topbm, where
// installed, are shown to read the same streams to the same page.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codec/coded_stream_builder.h"
#include "samples/smp_file_builder.h"
#include "smptool/command_run.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "support/temp_folder.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text page on which many rows end black (the frame's right edge, and
// strokes to the edge on others), the rows after which pbm2g3 writes its run.
host::Image pageEndingBlack() {
    host::Image page = makePage(1728, 200, 31, 200);
    for (std::int32_t y = 0; y < page.height; y += 3)
        for (std::int32_t x = page.width - 1 - y % 40; x < page.width; ++x)
            page.row(y)[x / 8] = static_cast<std::uint8_t>(page.row(y)[x / 8] | (0x80u >> (x % 8)));
    return page;
}

void writePbm(const std::string& path, const host::Image& page) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << page.width << ' ' << page.height << '\n';
    const auto rowBytes = static_cast<std::streamsize>((page.width + 7) / 8);
    for (std::int32_t y = 0; y < page.height; ++y) out.write(reinterpret_cast<const char*>(page.row(y)), rowBytes);
}

// pbm2g3's form, written code by code: an EOL before every row, a white run
// of 0 after every row that ends black, RTC.
Bytes pbm2g3Form(const host::Image& page) {
    CodedStream s;
    for (std::int32_t y = 0; y < page.height; ++y) {
        s.eol();
        bool black = false;
        std::int32_t run = 0;
        for (std::int32_t x = 0; x < page.width; ++x) {
            if (page.black(x, y) != black) {
                s.run(black, run);
                black = !black;
                run = 0;
            }
            ++run;
        }
        s.run(black, run);
        if (black) s.run(false, 0);
    }
    for (int i = 0; i < 6; ++i) s.eol();
    return s.bytes();
}

struct Coder {
    const char* name;
    const char* tool;     // on the PATH, else the case is skipped; empty: ours
    const char* package;  // Debian's package that has it
    const char* command;  // IN and OUT replaced by the PBM and G3 files
    bool outsideProfile;  // its streams are recoded rather than carried
};

const Coder CODERS[] = {
    {"Pbm2g3", "pbm2g3", "mgetty-fax", "pbm2g3 -w 0 IN > OUT", true},
    {"Pbmtog3", "pbmtog3", "netpbm", "pbmtog3 -nofixedwidth IN > OUT", false},
    {"Pbmtog3Align8", "pbmtog3", "netpbm", "pbmtog3 -nofixedwidth -align8 IN > OUT", true},
    {"BuilderInPbm2g3sForm", "", "", "", true},
};

std::string replaced(std::string command, const std::string& in, const std::string& out) {
    command.replace(command.find("IN"), 2, "'" + in + "'");
    command.replace(command.find("OUT"), 3, "'" + out + "'");
    return command;
}

class PublicCoder : public ::testing::TestWithParam<Coder> {};

TEST_P(PublicCoder, ItsG3DataConvertsToThePage) {
    const Coder& c = GetParam();
    const bool ours = std::string(c.tool).empty();
    if (!ours && !toolPresent(c.tool)) {
        GTEST_SKIP() << c.tool << " is not on the PATH (Debian package " << c.package
                     << "): its streams are not tried here; the builder's case covers their form";
    }
    TempFolder folder;
    const host::Image page = pageEndingBlack();
    const std::string pbm = folder.file("page.pbm");
    const std::string g3 = folder.file("page.g3");
    Bytes stream;
    if (ours) {
        stream = pbm2g3Form(page);
        folder.write("page.g3", stream);
    } else {
        writePbm(pbm, page);
        std::string output;
        ASSERT_EQ(runCommand(replaced(c.command, pbm, g3), &output), 0) << output;
        stream = readAll(g3);
    }
    ASSERT_FALSE(stream.empty());

    // The other readers of the same stream give the page.
    for (const char* reader : {"g32pbm", "g3topbm"}) {
        if (!toolPresent(reader)) continue;
        SCOPED_TRACE(reader);
        const std::string theirs = folder.file(std::string(reader) + ".pbm");
        std::string output;
        ASSERT_EQ(runCommand(std::string(reader) + " '" + g3 + "' > '" + theirs + "'", &output), 0) << output;
        EXPECT_EQ(pixelDifference(page, readPbm(theirs)), "");
    }

    samples::SmpFields fields;
    fields.compression = 1;  // G3 1D
    fields.bytesPerLine = static_cast<std::int16_t>(page.width / 8);
    fields.lines = static_cast<std::int16_t>(page.height);
    const std::string input = folder.write("in.smp", samples::buildSmpFile(fields, stream));

    for (const bool lenient : {false, true}) {
        SCOPED_TRACE(lenient ? "--lenient" : "strict");
        smptool::ConvertOptions options;
        options.inputs = {input};
        options.output = folder.file(lenient ? "lenient.pbm" : "strict.pbm");
        options.read.lenient = lenient;
        const CommandRun run = runConvertCommand(options);
        ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_EQ(run.messages, "");
        EXPECT_EQ(pixelDifference(page, readPbm(options.output)), "");
    }

    // Into SMP of the same coding: carried only inside the profile, and the
    // output holds the page either way.
    smptool::ConvertOptions options;
    options.inputs = {input};
    options.output = folder.file("out.smp");
    options.reportPath = folder.file("report.jsonl");
    options.write.coding = smptool::Coding::G3_1D;
    const CommandRun run = runConvertCommand(options);
    ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    if (c.outsideProfile) {
        EXPECT_EQ(reportedAction(options.reportPath), "recoded");
    }
    smptool::ConvertOptions back;
    back.inputs = {options.output};
    back.output = folder.file("back.pbm");
    const CommandRun read = runConvertCommand(back);
    ASSERT_EQ(read.status, smptool::EXIT_DONE) << read.messages;
    EXPECT_EQ(pixelDifference(page, readPbm(back.output)), "");
}

INSTANTIATE_TEST_SUITE_P(Coders, PublicCoder, ::testing::ValuesIn(CODERS),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tarn::test
