// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/batch_runner.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/usable_cores.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/batch/job_slots.h"
#include "tools/smptool/batch/progress.h"
#include "tools/smptool/conversion/convert_file.h"
#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/output/output_file.h"
#include "tools/smptool/output/publish_queue.h"

namespace tarn::smptool {

namespace {

// Carries out a batch plan on several threads and reports the result. runBatch finds clashing
// outputs and clears stale temporaries first, then lets workers claim items by index; each item
// goes through convertItem and leaves one outcome in its own slot. After the workers have joined,
// the output folders are flushed and the outcomes are folded into a BatchSummary, which
// printSummary writes out. Workers share the progress display, the OutputSync and the job slots,
// while the plan and the options are only read.
enum class ItemState { NotStarted, Converted, Skipped, Failed };

constexpr const char* LOOP_LINK =
    "a link to a folder that holds it (a loop), not followed: its files are converted once, by their own path";

// Built by position as state, path, reason, more. The path is the output for converted and skipped
// items, and whatever was at fault for failed ones.
struct ItemOutcome {
    // Items that no worker claims before a stop keep this state and are counted as not started.
    ItemState state = ItemState::NotStarted;
    std::string path;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> more;  // the other inputs that failed: path, why
};

// Two inputs that differ only in their extension's case (a.SMP, a.smp) would
// become the same output; the second is refused instead of being lost.
std::map<std::size_t, std::string> clashingOutputs(const BatchPlan& plan) {
    std::map<std::string, std::size_t> firstWith;
    std::map<std::size_t, std::string> clashes;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        // emplace keeps the first index for an output: if items 0, 2 and 5 share one, both 2 and 5
        // are recorded against item 0's input.
        const auto [at, fresh] = firstWith.emplace(plan.items[i].output, i);
        if (!fresh) clashes[i] = plan.items[at->second].inputs.front();
    }
    return clashes;
}

// The outputs an item found there already, as the skipped list names them:
// the numbered ones of --all-pages, or the output itself.
std::string keptOutputs(const ConvertResult& result, const std::string& output) {
    if (result.existingOutputs.empty()) return output;
    std::string names = result.existingOutputs.front();
    for (std::size_t i = 1; i < result.existingOutputs.size(); ++i) names += ", " + result.existingOutputs[i];
    return names;
}

// What a conversion's result means for its item; its warnings said first.
ItemOutcome outcomeOf(const ConvertResult& result, const std::string& output, Progress& progress) {
    for (const std::string& warning : result.warnings) progress.say(warningLine(warning));
    switch (result.status) {
        case ConvertStatus::Converted: return {ItemState::Converted, output, {}, {}};
        case ConvertStatus::OutputExists: return {ItemState::Skipped, keptOutputs(result, output), {}, {}};
        case ConvertStatus::Failed: break;
    }
    return {ItemState::Failed, result.failedPath, result.message, result.moreFailures};
}

// Converts the item; an outcome known here goes to `done`, one known once
// its output is in place goes to `record` on a thread of `publisher`.
void convertItem(const host::FilterModule& module, const BatchItem& item, const BatchOptions& options, OutputSync& sync,
                 PublishQueue& publisher, Progress& progress, std::function<void(ItemOutcome)> record,
                 const std::function<void(ItemOutcome)>& done) {
    // Only a file at the name (or a link to one) is an output done; a
    // device or FIFO is written into, never replaced; a folder, a link to
    // nothing or a socket there would be skipped on every rerun, never
    // written: it fails the item instead.
    std::string why;
    switch (outputNameState(item.output, why)) {
        case OutputName::Free:
        case OutputName::Stream: break;
        case OutputName::File:
            if (!options.overwrite) return done({ItemState::Skipped, item.output, {}, {}});
            break;
        case OutputName::Folder:
        case OutputName::Other: return done({ItemState::Failed, item.output, why, {}});
    }
    std::string error;
    if (!makeOutputFolder(host::pathFromUtf8(item.output).parent_path().string(), sync, error)) {
        return done({ItemState::Failed, item.output, error, {}});
    }
    ConvertJob job;
    for (const std::string& input : item.inputs) job.inputs.push_back({input, options.from, {}});
    job.output = item.output;
    job.to = options.to;
    job.overwrite = options.overwrite;
    job.replaceWriteProtected = options.overwrite;
    job.recode = options.recode;
    job.report = options.report;
    job.sync = &sync;
    job.publisher = &publisher;
    // The batch's threads are its jobs (-j): an item reads its inputs on its own.
    job.readThreads = 1;
    WriteOptions write = options.write;
    if (options.titleFromFolder && write.document.info.title.empty()) {
        write.document.info.title = host::pathFromUtf8(item.output).stem().string();
    }
    // The publisher's thread records at once: queueing there again could
    // wait for a place that only the publisher's threads make.
    const std::thread::id worker = std::this_thread::get_id();
    convertFileThen(module, job, options.read, write,
                    [&progress, &done, worker, record = std::move(record), output = item.output](ConvertResult result) {
                        ItemOutcome outcome = outcomeOf(result, output, progress);
                        if (std::this_thread::get_id() == worker) {
                            done(std::move(outcome));
                        } else {
                            record(std::move(outcome));
                        }
                    });
}

// The memory an item's conversion takes at its peak, as the SMP headers
// declare it: its largest page twice (the module's bitmap and the page it
// becomes) and that file, which the module reads whole (measured: 790 MB
// for an uncompressed page of 65,536 x 32,767 into PNG, 268 MB coded G4).
// Other formats are not weighed before they are read.
std::uint64_t memoryNeeded(const host::FilterModule& module, const BatchItem& item, const BatchOptions& options) {
    if (options.from != ImageFormat::Smp) return 0;
    std::uint64_t largest = 0;
    for (const std::string& input : item.inputs) {
        // The file's size comes from the same open file as its description.
        const host::IdentifiedFile file = host::IdentifiedFile::open(module, input);
        if (file.identified().status != host::IdentifyStatus::Smp) continue;
        const host::ImageDescription& page = file.identified().description;
        if (page.width <= 0 || page.height <= 0) continue;
        const std::uint64_t rowBits = std::uint64_t{static_cast<std::uint32_t>(page.width)} *
                                      static_cast<std::uint32_t>(std::max(page.bitsPerPixel, 1));
        const std::uint64_t rowBytes = (rowBits + 31) / 32 * 4;
        largest = std::max(largest, 2 * rowBytes * static_cast<std::uint32_t>(page.height) + file.size());
    }
    return largest;
}

}  // namespace

BatchSummary runBatch(const host::FilterModule& module, const BatchPlan& plan, const BatchOptions& options,
                      std::FILE* messages) {
    const std::size_t count = plan.items.size();
    std::vector<ItemOutcome> outcomes(count);
    const std::map<std::size_t, std::string> clashes = clashingOutputs(plan);
    const char* unit = plan.documents ? "documents" : "files";
    Progress progress(messages, count, options.progressBar, unit);
    for (const auto& [folder, reason] : plan.unreadableFolders) {
        progress.say(diagnosticLine(folder, "cannot read the folder: " + reason));
    }
    for (const std::string& link : plan.loopLinks) progress.say(diagnosticLine(link, LOOP_LINK));
    const StaleTemporaries stale = removeStaleTemporaries(plan.destination);
    for (const std::string& path : stale.removed) {
        progress.say(diagnosticLine("removed " + path + ", left by an ended run on this machine"));
    }
    for (const auto& [path, reason] : stale.failed) {
        progress.say(diagnosticLine(path, "left by an ended run, cannot be removed: " + reason));
    }
    for (const TemporaryElsewhere& other : stale.otherMachines) {
        progress.say(diagnosticLine(other.path, "a temporary of a run on " + other.host +
                                                    ", kept: this machine cannot tell whether that run has ended"));
    }
    OutputSync sync(options.sync, options.syncCalls);

    unsigned threads = options.threads != 0 ? options.threads : host::usableCores();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
    // -j is how many convert at once. With more than one, twice as many
    // threads take turns: one waiting for the disk gives its turn to another.
    // One job stays one worker, converting in the plan's order.
    JobSlots slots(threads);
    const std::size_t workers = threads == 1 ? 1 : std::min<std::size_t>(2 * std::size_t{threads}, count);
    // One job alone takes what it needs; several share what there is.
    MemoryBudget memory(threads == 1 ? 0 : memoryForJobs());

    // Flushes and names on threads of their own, as many as the jobs: their
    // waits overlap, and the file system takes their flushes together. A
    // bounded queue keeps the outputs written and not yet in place few.
    // Without flushes there is nothing to wait for: each worker puts its
    // own outputs in place. With one job, the one thread that flushes keeps
    // the plan's order in every line, as its outcomes are queued in order.
    const std::size_t flushers = options.sync ? threads : 0;
    PublishQueue publisher(flushers, 4 * std::size_t{threads});

    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (;;) {
            if (options.stop != nullptr && options.stop->load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            const BatchItem& item = plan.items[i];
            const MemoryBudget::Reservation reserved(memory, threads == 1 ? 0 : memoryNeeded(module, item, options));
            const JobSlots::Turn turn(slots);
            if (options.stop != nullptr && options.stop->load()) return;
            const auto record = [&outcomes, &progress, i](ItemOutcome outcome) {
                if (outcome.state == ItemState::Failed) {
                    progress.say(diagnosticLine(outcome.path, outcome.reason));
                    for (const auto& [path, reason] : outcome.more) progress.say(diagnosticLine(path, reason));
                }
                outcomes[i] = std::move(outcome);
                progress.fileDone();
            };
            // An outcome known at once follows the outputs queued before it,
            // so that with one job every line comes in the plan's order.
            const std::function<void(ItemOutcome)> done = [&publisher, record](ItemOutcome outcome) {
                publisher.push([record, outcome = std::move(outcome)]() mutable { record(std::move(outcome)); });
            };
            if (const auto clash = clashes.find(i); clash != clashes.end()) {
                done({ItemState::Failed,
                      item.inputs.front(),
                      "its output " + item.output + " is also the output of " + clash->second +
                          "; convert one of them alone",
                      {}});
            } else {
                convertItem(module, item, options, sync, publisher, progress, record, done);
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool) thread.join();
    // Every output in hand is put in place, also when the batch was told to stop.
    publisher.finish();
    // The outputs are done only once their names are on disk too.
    const std::vector<FolderFailure> unflushed = sync.flushFolders();
    for (const FolderFailure& failure : unflushed) {
        progress.say(diagnosticLine(failure.folder, "cannot flush the folder to disk: " + failure.reason));
    }
    progress.finish();

    BatchSummary summary;
    summary.unit = unit;
    summary.total = count;
    summary.seconds = progress.elapsedSeconds();
    summary.removedTemporaries = stale.removed;
    summary.loopLinks = plan.loopLinks;
    summary.otherMachinesTemporaries = stale.otherMachines;
    for (const auto& [folder, reason] : plan.unreadableFolders) {
        summary.failures.push_back({folder, "cannot read the folder: " + reason});
    }
    for (const FolderFailure& failure : unflushed) {
        summary.failures.push_back({failure.folder, "cannot flush the folder to disk: " + failure.reason});
    }
    for (ItemOutcome& outcome : outcomes) {
        switch (outcome.state) {
            case ItemState::NotStarted: ++summary.notStarted; break;
            case ItemState::Converted: ++summary.converted; break;
            case ItemState::Skipped: summary.skipped.push_back(std::move(outcome.path)); break;
            case ItemState::Failed:
                ++summary.failed;
                summary.failures.push_back({std::move(outcome.path), std::move(outcome.reason)});
                for (auto& [path, reason] : outcome.more) summary.failures.push_back({path, reason});
                break;
        }
    }
    summary.foldersFailed = plan.unreadableFolders.size() + unflushed.size();
    return summary;
}

void printSummary(std::FILE* out, const BatchSummary& summary) {
    const double rate = summary.seconds > 0 ? static_cast<double>(summary.converted) / summary.seconds : 0;
    std::string line = std::to_string(summary.converted) + " converted, " + std::to_string(summary.skipped.size()) +
                       " skipped, " + std::to_string(summary.failed) + " failed";
    if (summary.notStarted > 0) line += ", " + std::to_string(summary.notStarted) + " not started (interrupted)";
    char timing[96];
    std::snprintf(timing, sizeof timing, " in %.1f s (%.1f %s/s)", summary.seconds, rate, summary.unit);
    line += " of " + std::to_string(summary.total) + " " + summary.unit;
    if (summary.foldersFailed > 0) {
        line += ", and " + std::to_string(summary.foldersFailed) +
                (summary.foldersFailed == 1 ? " folder" : " folders") + " failed";
    }
    tell(out, "batch", line + timing);
    if (!summary.skipped.empty()) {
        tell(out, "skipped, the output exists (--overwrite replaces it):");
        // A rerun after an interruption skips most of the tree: the first
        // few names are enough to see what happened.
        constexpr std::size_t SKIPPED_LISTED = 20;
        for (std::size_t i = 0; i < summary.skipped.size() && i < SKIPPED_LISTED; ++i) {
            std::fprintf(out, "  %s\n", summary.skipped[i].c_str());
        }
        if (summary.skipped.size() > SKIPPED_LISTED) {
            std::fprintf(out, "  and %zu more\n", summary.skipped.size() - SKIPPED_LISTED);
        }
    }
    if (!summary.loopLinks.empty()) {
        tell(out, "not followed, links to a folder that holds them (their files are converted once):");
        for (const std::string& link : summary.loopLinks) std::fprintf(out, "  %s\n", link.c_str());
    }
    if (!summary.otherMachinesTemporaries.empty()) {
        // Each machine removes its own once their runs have ended; a person
        // who knows that no run is left there may remove them at once.
        std::set<std::string> hosts;
        for (const TemporaryElsewhere& other : summary.otherMachinesTemporaries) hosts.insert(other.host);
        std::string names;
        for (const std::string& host : hosts) names += (names.empty() ? "" : ", ") + host;
        tell(out, "kept, " + std::to_string(summary.otherMachinesTemporaries.size()) +
                      " temporaries of runs on other machines (" + names +
                      "): a batch there removes them once their runs have ended; once no run is left there, "
                      "remove them with rm:");
        for (const TemporaryElsewhere& other : summary.otherMachinesTemporaries) {
            std::fprintf(out, "  %s\n", other.path.c_str());
        }
    }
    if (!summary.failures.empty()) {
        tell(out, "failed:");
        for (const BatchFailure& failure : summary.failures) {
            std::fprintf(out, "  %s: %s\n", failure.path.c_str(), failure.reason.c_str());
        }
    }
}

}  // namespace tarn::smptool
