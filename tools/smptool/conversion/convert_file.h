// SPDX-License-Identifier: MIT
// One conversion, as both `convert` and `batch` do it: read the inputs'
// pages in order, write the output under a temporary name beside it, then
// give it its name.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/conversion/page_report.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/output/output_sync.h"
#include "tools/smptool/output/publish_queue.h"

namespace tarn::smptool {

struct InputFile {
    std::string path;
    ImageFormat format = ImageFormat::Smp;
    std::string shownAs;  // the name in messages and the report when not the path ("-" for standard input)
};

struct ConvertJob {
    std::vector<InputFile> inputs;  // their pages, in this order, make the output
    std::string output;
    ImageFormat to = ImageFormat::Tiff;
    // An existing file at the output's name is replaced (else kept, and
    // the result says OutputExists); a write-protected one only with
    // replaceWriteProtected too (--overwrite).
    bool overwrite = false;
    bool replaceWriteProtected = false;
    std::string outputShownAs;  // as shownAs
    // Given, the output goes to this stream (standard output) instead of a
    // file: written to a private unnamed file, then copied out. A device or
    // FIFO at the output's name is written into the same way; a symbolic
    // link is followed to the file it names, replaced there.
    std::FILE* standardOutput = nullptr;
    // Code every page again, even where its own stream could be carried.
    bool recode = false;
    PageReport* report = nullptr;  // a line for every page written, when given
    // The batch's flushes; without one the output is flushed, folder too,
    // before convertFile returns.
    OutputSync* sync = nullptr;
    // Given (with `sync`), convertFileThen leaves a single output's flush
    // and name, and what follows them, to these threads.
    PublishQueue* publisher = nullptr;
    // Inputs read at once (0: one a core); their pages keep the inputs'
    // order. The batch, which converts files at once itself, reads one.
    unsigned readThreads = 0;
};

// One input file into one output, nothing else asked.
ConvertJob singleFileJob(const std::string& input, ImageFormat from, const std::string& output, ImageFormat to,
                         bool overwrite);

enum class ConvertStatus { Converted, OutputExists, Failed };

struct ConvertResult {
    ConvertStatus status = ConvertStatus::Failed;
    std::string failedPath;  // the file the message is about: the input or the output
    std::string message;
    // The other inputs that failed as well (a document of several inputs
    // reads them all, so that one run names every damaged page): path, why.
    std::vector<std::pair<std::string, std::string>> moreFailures;
    std::vector<std::string> warnings;  // each about the input or the output, already naming it
    // The outputs that were there already and were kept (no --overwrite), as
    // the user names them: the output, or with --all-pages the numbered ones.
    std::vector<std::string> existingOutputs;
};

// Pages are read with their own coded stream when the output can carry it
// (PDF, TIFF) and the job does not recode. A document (PDF, TIFF) takes
// every page of each input unless ReadOptions::page names one. Into a
// one-page format an input of several pages fails unless a page is named;
// with ReadOptions::allPages its pages become numbered files beside OUT:
// OUT-1.png, OUT-2.png, ...
ConvertResult convertFile(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& readOptions,
                          const WriteOptions& writeOptions);

// As convertFile, with the result handed to `done`. With job.publisher, a
// conversion into one output returns once the output is written, and its
// flush, its name, the report's lines for its pages and `done` follow on a
// publisher's thread; so that a worker goes on to its next file instead of
// waiting for the disk. Otherwise `done` is called here, before it returns.
void convertFileThen(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& readOptions,
                     const WriteOptions& writeOptions, std::function<void(ConvertResult)> done);

}  // namespace tarn::smptool
