// SPDX-License-Identifier: MIT
// Runs a batch plan on worker threads. Each worker takes the next file and
// converts it through the filter module on its own thread, so every worker
// goes through the module's own per-thread context. The batch goes on past
// files that fail and remembers every one.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/batch/batch_plan.h"
#include "tools/smptool/conversion/page_report.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/output/output_sync.h"
#include "tools/smptool/output/stale_temporaries.h"

namespace tarn::smptool {

struct BatchOptions {
    ImageFormat from = ImageFormat::Smp;
    ImageFormat to = ImageFormat::Tiff;
    ReadOptions read;
    WriteOptions write;
    unsigned threads = 0;  // 0: one per core
    bool overwrite = false;
    bool recode = false;  // code every page again
    // With --join-folders: a document without a --title is titled after its
    // folder (the output's name without its extension).
    bool titleFromFolder = false;
    PageReport* report = nullptr;  // --report
    // Outputs flushed to disk before they take their names, and their
    // folders after (output_sync.h); off (--no-sync) only for scratch outputs.
    bool sync = true;
    SyncCalls syncCalls = systemSyncCalls();
    bool progressBar = false;                 // redraw a bar on `messages` (a terminal)
    const std::atomic<bool>* stop = nullptr;  // set: start no more files
};

struct BatchFailure {
    std::string path;
    std::string reason;
};

struct BatchSummary {
    const char* unit = "files";  // what `total` counts: "files", or "documents" for joined folders
    std::size_t total = 0;
    std::size_t converted = 0;
    std::size_t notStarted = 0;        // left when told to stop
    std::vector<std::string> skipped;  // outputs that exist already
    std::size_t failed = 0;            // items that failed, of `total`
    // Folders that could not be read (their files are in no count) or
    // flushed: counted apart from the items, which they are not.
    std::size_t foldersFailed = 0;
    // Every failure named, one a line: a document fails once and may name
    // several of its inputs here.
    std::vector<BatchFailure> failures;
    std::vector<std::string> removedTemporaries;               // left under the destination by ended runs
    std::vector<std::string> loopLinks;                        // links to folders not followed (BatchPlan::loopLinks)
    std::vector<TemporaryElsewhere> otherMachinesTemporaries;  // kept under the destination
    double seconds = 0;
};

// Converts what the plan lists; failures and warnings go to `messages` as
// they happen, one line each, naming the file. First it removes, and names,
// the temporary files that runs on this machine left under the destination
// when they were killed.
BatchSummary runBatch(const host::FilterModule& module, const BatchPlan& plan, const BatchOptions& options,
                      std::FILE* messages);

// The closing lines: counts, time, then every skipped output, every link
// not followed, every temporary of another machine kept, and every failure.
void printSummary(std::FILE* out, const BatchSummary& summary);

}  // namespace tarn::smptool
