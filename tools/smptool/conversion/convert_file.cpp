// SPDX-License-Identifier: MIT
#include "tools/smptool/conversion/convert_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "toolkit/hostlib/usable_cores.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/documents/document_pages.h"
#include "tools/smptool/output/output_file.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

ConvertResult failed(const std::string& path, std::string message) {
    ConvertResult result;
    result.failedPath = path;
    result.message = std::move(message);
    return result;
}

void keepWarnings(ConvertResult& result, const std::string& path, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) result.warnings.push_back(path + ": " + warning);
}

const std::string& shown(const InputFile& input) { return input.shownAs.empty() ? input.path : input.shownAs; }

// Where a page came from, for the report.
struct PageSource {
    std::size_t input = 0;
    int page = 1;
};

// An output written and not yet in place: what publishWritten needs.
struct WrittenOutput {
    ConvertResult result;                // failed, or the output's warnings
    std::unique_ptr<OutputFile> output;  // null when `result` failed
    File device;                         // a device or FIFO at the output's name, written into
    std::vector<CarryAction> actions;
    std::vector<std::string> reasons;
};

// Writes `pages` to `finalPath` through an unpublished output.
WrittenOutput writeUnpublished(const host::FilterModule& module, const ConvertJob& job, const std::string& finalPath,
                               const std::string& shownOutput, const WriteOptions& writeOptions,
                               std::span<const Page> pages, OutputSync& sync) {
    WrittenOutput written;
    std::string target = finalPath;
    std::FILE* stream = job.standardOutput;
    if (stream == nullptr) {
        // Only our own outputs are replaced: what else has the name is
        // written into, followed, refused or kept.
        const OutputTarget named = outputTarget(finalPath);
        switch (named.state) {
            case OutputName::Free: break;
            case OutputName::File:
                if (named.writeProtected && !job.replaceWriteProtected) {
                    written.result =
                        failed(shownOutput, "the output exists and is write-protected (--overwrite replaces it)");
                    return written;
                }
                target = named.path;
                break;
            case OutputName::Stream: {
                std::string error;
                written.device.reset(openOutputStream(finalPath, error));
                if (written.device == nullptr) {
                    written.result = failed(shownOutput, error);
                    return written;
                }
                stream = written.device.get();
                break;
            }
            case OutputName::Folder:
            case OutputName::Other: written.result = failed(shownOutput, named.why); return written;
        }
    }
    auto output = std::make_unique<OutputFile>(target, sync, OutputFile::Kind::Unnamed, stream);
    if (!output->ready()) {
        written.result = failed(shownOutput, output->error());
        return written;
    }
    FileOutcome outcome;
    try {
        outcome = writePages(module, output->writePath(), job.to, writeOptions, pages);
    } catch (const std::bad_alloc&) {
        outcome.ok = false;
        outcome.message = "not enough memory to write the image";
    }
    if (!outcome.ok) {
        output->discard();
        // The writers name the file they wrote, which is hidden: the user asked for shownOutput.
        written.result = failed(shownOutput, output->inOutputTerms(outcome.message, shownOutput));
        return written;
    }
    for (std::string& warning : outcome.warnings) warning = output->inOutputTerms(warning, shownOutput);
    keepWarnings(written.result, shownOutput, outcome.warnings);
    written.actions = std::move(outcome.pageActions);
    written.reasons = std::move(outcome.pageReasons);
    written.output = std::move(output);
    return written;
}

// Puts a written output in place: flushed, named, its folder marked.
ConvertResult publishWritten(WrittenOutput& written, bool overwrite, const std::string& shownOutput) {
    ConvertResult result = std::move(written.result);
    if (written.output == nullptr) return result;
    std::string error;
    const bool toStream = written.output->kind() == OutputFile::Kind::Stream;
    switch (written.output->publish(overwrite, error)) {
        case PublishResult::Published: result.status = ConvertStatus::Converted; break;
        case PublishResult::AlreadyExists: result.status = ConvertStatus::OutputExists; break;
        case PublishResult::Failed:
            result.status = ConvertStatus::Failed;
            result.failedPath = shownOutput;
            result.message = toStream ? error : "cannot put the output in place: " + error;
            break;
    }
    written.output.reset();
    if (written.device != nullptr && std::fclose(written.device.release()) != 0 &&
        result.status == ConvertStatus::Converted) {
        result.status = ConvertStatus::Failed;
        result.failedPath = shownOutput;
        result.message = "cannot write into it: " + std::string(std::strerror(errno));
    }
    return result;
}

// Writes `pages` to `finalPath` through an unpublished output and publishes it.
ConvertResult writeOne(const host::FilterModule& module, const ConvertJob& job, const std::string& finalPath,
                       const std::string& shownOutput, const WriteOptions& writeOptions, std::span<const Page> pages,
                       OutputSync& sync, std::vector<CarryAction>& actions, std::vector<std::string>& reasons) {
    WrittenOutput written = writeUnpublished(module, job, finalPath, shownOutput, writeOptions, pages, sync);
    actions = std::move(written.actions);
    reasons = std::move(written.reasons);
    return publishWritten(written, job.overwrite, shownOutput);
}

// What one input gave: its pages, or why it gave none.
struct InputRead {
    FileOutcome outcome;
    std::vector<Page> pages;
};

// `thenTake`, when given, is handed each page of a multi-page input once it
// is readied, and may take it (the page is then left empty).
InputRead readInput(const host::FilterModule& module, const InputFile& input, const ReadOptions& options,
                    ImageFormat to, const WriteOptions& writeOptions,
                    const std::function<bool(Page&)>& thenTake = nullptr) {
    InputRead read;
    try {
        // Pages of a multi-page input are readied one by one as they are read.
        ReadOptions pageByPage = options;
        pageByPage.pageRead = [to, &writeOptions, &thenTake](Page& page) {
            return preparePage(page, to, writeOptions) && (thenTake == nullptr || thenTake(page));
        };
        read.outcome = readPages(module, input.path, input.format, pageByPage, read.pages);
        // Coded for the output as soon as read: a document holds no pixels.
        std::size_t failedPage = 0;
        if (read.outcome.ok && !preparePages(read.pages, to, writeOptions, failedPage)) {
            read.pages.clear();
            read.outcome = FileOutcome{};
            read.outcome.message = "page " + std::to_string(failedPage + 1) + " cannot be coded";
        }
    } catch (const std::bad_alloc&) {
        read.pages.clear();
        read.outcome = FileOutcome{};
        read.outcome.message = "not enough memory for the image";
    }
    return read;
}

// Every input read, in the job's order, on up to job.readThreads threads (0:
// one a core): proving a stream is the costly part of a joined document and
// its pages are independent. Every input is read even after one fails, so
// that the failure names every damaged one; once one has failed, the
// document will not be written and no pages are kept.
std::vector<InputRead> readInputs(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& options,
                                  const WriteOptions& writeOptions) {
    const std::size_t count = job.inputs.size();
    std::vector<InputRead> reads(count);
    // The cores are counted only when asked for: counting them asks the
    // system, and a batch's items each read on their own thread.
    const std::size_t threads =
        std::min<std::size_t>(count, job.readThreads == 0 ? host::usableCores() : job.readThreads);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> anyFailed{false};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;) {
            reads[i] = readInput(module, job.inputs[i], options, job.to, writeOptions);
            if (!reads[i].outcome.ok) anyFailed = true;
            if (anyFailed.load()) std::vector<Page>().swap(reads[i].pages);
        }
    };
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> workers;
        workers.reserve(threads - 1);
        try {
            for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started, and this one, do it.
        }
        work();
        for (std::thread& worker : workers) worker.join();
    }
    if (anyFailed.load()) {
        for (InputRead& read : reads) std::vector<Page>().swap(read.pages);
    }
    return reads;
}

// "dir/scan-3.png" for "dir/scan.png" and 3.
std::string numberedOutput(const std::string& output, std::size_t number) {
    const std::filesystem::path path = host::pathFromUtf8(output);
    std::string name = path.stem().string();
    name.push_back('-');
    name.append(std::to_string(number));
    name.append(path.extension().string());
    return (path.parent_path() / host::pathFromUtf8(name)).string();
}

// A line for the report, held until its output is in place.
struct ReportLine {
    std::string input;
    int page = 1;
    std::string output;
    CarryAction action = CarryAction::Copied;
    std::int32_t rowsLost = 0;
    std::string reason;
};

std::vector<ReportLine> pageLines(const ConvertJob& job, const std::string& outputName, std::span<const Page> chosen,
                                  std::span<const PageSource> sources, const std::vector<CarryAction>& actions,
                                  const std::vector<std::string>& reasons) {
    std::vector<ReportLine> lines;
    lines.reserve(chosen.size());
    for (std::size_t p = 0; p < chosen.size(); ++p) {
        const Page& page = chosen[p];
        // Writers that never copy give no actions: their pages were coded again.
        const CarryAction action = p < actions.size() ? actions[p] : carryActionOf(page, false);
        lines.push_back({shown(job.inputs[sources[p].input]), sources[p].page, outputName, action,
                         page.salvaged ? page.rowsLost : 0, p < reasons.size() ? reasons[p] : std::string()});
    }
    return lines;
}

std::vector<ReportLine> lostLines(const ConvertJob& job, std::size_t input, const FileOutcome& read,
                                  const std::string& shownOutput) {
    std::vector<ReportLine> lines;
    for (const LostPage& lost : read.lostPages) {
        lines.push_back({shown(job.inputs[input]), lost.page, shownOutput, CarryAction::Lost, -1, lost.reason});
    }
    return lines;
}

void addLines(PageReport& report, const std::vector<ReportLine>& lines) {
    for (const ReportLine& line : lines) {
        report.add(line.input, line.page, line.output, line.action, line.rowsLost, line.reason);
    }
}

// Writes outputs one after another and tells the report of each page; the
// first that fails ends the conversion with `failure`.
struct OutputWriter {
    const host::FilterModule& module;
    const ConvertJob& job;
    const WriteOptions& options;
    OutputSync& sync;
    const std::string& shownOutput;
    ConvertResult& result;  // gathers the outputs' warnings, and the outputs kept as they were
    std::size_t published = 0;
    ConvertResult failure = {};

    // Converted when any output was written; skipped only when every one
    // was there already (a rerun of --all-pages writes the pages missing).
    ConvertStatus status() const {
        return published == 0 && !result.existingOutputs.empty() ? ConvertStatus::OutputExists
                                                                 : ConvertStatus::Converted;
    }

    // The pages into the output, or into its numbered one (OUT-n) when `number` is not 0.
    bool write(std::size_t number, std::span<const Page> chosen, std::span<const PageSource> sources) {
        const std::string output = number != 0 ? numberedOutput(job.output, number) : job.output;
        const std::string outputName = number != 0 ? numberedOutput(shownOutput, number) : shownOutput;
        std::vector<CarryAction> actions;
        std::vector<std::string> reasons;
        ConvertResult one = writeOne(module, job, output, outputName, options, chosen, sync, actions, reasons);
        result.warnings.insert(result.warnings.end(), one.warnings.begin(), one.warnings.end());
        if (one.status == ConvertStatus::Failed) {
            one.warnings = std::move(result.warnings);
            failure = std::move(one);
            return false;
        }
        if (one.status == ConvertStatus::OutputExists) {
            result.existingOutputs.push_back(outputName);
            return true;
        }
        ++published;
        if (job.report != nullptr) addLines(*job.report, pageLines(job, outputName, chosen, sources, actions, reasons));
        return true;
    }
};

// --all-pages into a one-page format, from one input: each page is written
// to its numbered file as soon as the next is read, so that no more than
// two pages are held however long the input. A page that turns out to be
// the only one is written to OUT itself, as when the pages are read first.
struct PageByPageOutputs {
    OutputWriter& writer;
    int firstPage = 1;
    std::optional<Page> held = std::nullopt;
    std::size_t taken = 0;
    bool failed = false;

    bool take(Page& page) {
        if (held && !writeHeld(taken)) return false;
        held = std::move(page);
        page = Page{};
        ++taken;
        return true;
    }
    bool finish() { return !held || writeHeld(taken > 1 ? taken : 0); }
    // When a later page fails the input: the page held is one of several,
    // and is written as the pages before it were.
    bool finishBeforeFailure() { return !held || writeHeld(taken); }

private:
    bool writeHeld(std::size_t number) {
        const PageSource source{0, firstPage + static_cast<int>(number == 0 ? 0 : number - 1)};
        const bool written = writer.write(number, std::span<const Page>(&*held, 1), std::span(&source, 1));
        held.reset();
        failed = !written;
        return written;
    }
};

void reportLost(PageReport& report, const ConvertJob& job, std::size_t input, const FileOutcome& read,
                const std::string& shownOutput) {
    addLines(report, lostLines(job, input, read, shownOutput));
}

ConvertResult finished(ConvertResult& result, ConvertStatus status, OutputSync& sync, OutputSync& ownSync,
                       const std::string& shownOutput) {
    result.status = status;
    if (&sync == &ownSync) {
        for (const FolderFailure& failure : ownSync.flushFolders()) {
            result.status = ConvertStatus::Failed;
            result.failedPath = shownOutput;
            result.message = "cannot flush the folder " + failure.folder + " to disk: " + failure.reason;
        }
    }
    return std::move(result);
}

// What a failed input says, and the other failed inputs beside it.
void noteFailure(ConvertResult& inputFailure, const std::string& path, const std::string& message) {
    if (inputFailure.failedPath.empty()) {
        inputFailure.failedPath = path;
        inputFailure.message = message;
    } else {
        inputFailure.moreFailures.emplace_back(path, message);
    }
}

}  // namespace

ConvertJob singleFileJob(const std::string& input, ImageFormat from, const std::string& output, ImageFormat to,
                         bool overwrite) {
    ConvertJob job;
    job.inputs.push_back({input, from, {}});
    job.output = output;
    job.to = to;
    job.overwrite = overwrite;
    return job;
}

namespace {

// Puts the one output written in place on `publisher`'s threads, then tells
// the report and `done` there; a stream (a device, a FIFO) is copied out here.
void publishLater(PublishQueue& publisher, const ConvertJob& job, const std::string& shownOutput,
                  std::span<const Page> pages, std::span<const PageSource> sources, const std::vector<InputRead>& reads,
                  WrittenOutput written, ConvertResult result, std::function<void(ConvertResult)> done) {
    // The report's lines are made now, while the pages are there, and told
    // once the output has its name.
    std::vector<ReportLine> lines;
    std::vector<ReportLine> lost;
    if (job.report != nullptr) {
        lines = pageLines(job, shownOutput, pages, sources, written.actions, written.reasons);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            std::vector<ReportLine> more = lostLines(job, i, reads[i].outcome, shownOutput);
            lost.insert(lost.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    }
    result.warnings.insert(result.warnings.end(), written.result.warnings.begin(), written.result.warnings.end());
    written.result.warnings.clear();
    const bool toStream = written.output->kind() == OutputFile::Kind::Stream;
    auto task = [written = std::make_shared<WrittenOutput>(std::move(written)), result = std::move(result),
                 lines = std::move(lines), lost = std::move(lost), report = job.report, overwrite = job.overwrite,
                 shownOutput, done = std::move(done)]() mutable {
        ConvertResult one = publishWritten(*written, overwrite, shownOutput);
        written.reset();
        if (one.status == ConvertStatus::Failed) {
            one.warnings = std::move(result.warnings);
            done(std::move(one));
            return;
        }
        if (one.status == ConvertStatus::OutputExists) {
            result.existingOutputs.push_back(shownOutput);
            result.status = ConvertStatus::OutputExists;
        } else {
            result.status = ConvertStatus::Converted;
            if (report != nullptr) addLines(*report, lines);
        }
        if (report != nullptr) addLines(*report, lost);
        done(std::move(result));
    };
    if (toStream) {
        task();
    } else {
        publisher.push(std::move(task));
    }
}

// convertFile; with `done` and job.publisher given, a conversion to a single
// output may leave its publishing to the publisher, and then returns nothing.
std::optional<ConvertResult> convertWith(const host::FilterModule& module, const ConvertJob& job,
                                         const ReadOptions& readOptions, const WriteOptions& writeOptions,
                                         std::function<void(ConvertResult)>* done) {
    ConvertResult result;
    ReadOptions options = readOptions;
    // Nothing is dropped in silence: a document takes every page of its
    // inputs unless --page names one, as img2pdf and tiff2pdf do; a format
    // of one page fails an input of several unless --page or --all-pages
    // says which to write.
    const bool document = formatInfo(job.to).multiPage;
    if (options.page == 0 && document) options.allPages = true;
    options.singlePageOnly = options.page == 0 && !options.allPages;
    // Pages are numbered in the report as in their file.
    const int firstPage = options.allPages || options.page == 0 ? 1 : options.page;
    // A stream is proven and kept only where the output can take it.
    options.keepCoded = !job.recode && formatInfo(job.to).carriesInto.has_value();
    options.carryTarget = formatInfo(job.to).carriesInto;
    // The PDF and TIFF writers decode a kept stream only for a page they
    // cannot carry it into (pagePixels): their pages need no rows in memory.
    // Any other writer is handed its pages with their rows.
    options.pixelsOnDemand = options.keepCoded && (job.to == ImageFormat::Pdf || job.to == ImageFormat::Tiff);
    const std::string& shownOutput = job.outputShownAs.empty() ? job.output : job.outputShownAs;
    OutputSync ownSync;
    OutputSync& sync = job.sync != nullptr ? *job.sync : ownSync;
    if (!document && options.allPages && job.inputs.size() == 1) {
        OutputWriter writer{module, job, writeOptions, sync, shownOutput, result};
        PageByPageOutputs outputs{writer, firstPage};
        // The numbered files published before a failure stay, their folder
        // flushed as it is when all goes well.
        const auto flushedFailure = [&sync, &ownSync](ConvertResult failure) {
            if (&sync == &ownSync) ownSync.flushFolders();
            return failure;
        };
        InputRead read = readInput(module, job.inputs[0], options, job.to, writeOptions,
                                   [&outputs](Page& page) { return outputs.take(page); });
        if (outputs.failed) return flushedFailure(std::move(writer.failure));
        if (!read.outcome.ok) {
            if (!outputs.finishBeforeFailure()) return flushedFailure(std::move(writer.failure));
            ConvertResult inputFailure;
            noteFailure(inputFailure, shown(job.inputs[0]), read.outcome.message);
            inputFailure.warnings = std::move(result.warnings);
            return flushedFailure(std::move(inputFailure));
        }
        keepWarnings(result, shown(job.inputs[0]), read.outcome.warnings);
        // A reader of one page hands its page over only at the end.
        for (std::size_t p = outputs.taken; p < read.pages.size(); ++p) {
            if (!outputs.take(read.pages[p])) return flushedFailure(std::move(writer.failure));
        }
        if (outputs.taken == 0) return failed(job.output, "there is no page to write");
        if (!outputs.finish()) return flushedFailure(std::move(writer.failure));
        if (job.report != nullptr) reportLost(*job.report, job, 0, read.outcome, shownOutput);
        return finished(result, writer.status(), sync, ownSync, shownOutput);
    }
    std::vector<Page> pages;
    std::vector<PageSource> sources;
    std::vector<InputRead> reads = readInputs(module, job, options, writeOptions);
    ConvertResult inputFailure;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        InputRead& read = reads[i];
        if (!read.outcome.ok) {
            noteFailure(inputFailure, shown(job.inputs[i]), read.outcome.message);
            continue;
        }
        keepWarnings(result, shown(job.inputs[i]), read.outcome.warnings);
        for (std::size_t p = 0; p < read.pages.size(); ++p) {
            sources.push_back({i, firstPage + static_cast<int>(p)});
            pages.push_back(std::move(read.pages[p]));
        }
    }
    if (!inputFailure.failedPath.empty()) {
        inputFailure.warnings = std::move(result.warnings);
        return inputFailure;
    }
    if (pages.empty()) return failed(job.output, "there is no page to write");
    // A document of several inputs gets a bookmark at each one's first page.
    WriteOptions documentOptions = writeOptions;
    if (job.inputs.size() > 1 && writeOptions.document.bookmarks) {
        for (std::size_t p = 0; p < sources.size(); ++p) {
            if (p > 0 && sources[p].input == sources[p - 1].input) continue;
            documentOptions.document.outline.push_back({bookmarkTitle(shown(job.inputs[sources[p].input])), p});
        }
    }

    // One output, or one numbered output a page for a one-page format.
    const bool numbered = pages.size() > 1 && !document;
    const std::size_t outputs = numbered ? pages.size() : 1;
    if (done != nullptr && job.publisher != nullptr && job.sync != nullptr && outputs == 1 &&
        job.standardOutput == nullptr) {
        WrittenOutput written = writeUnpublished(module, job, job.output, shownOutput, documentOptions, pages, sync);
        if (written.output == nullptr) {
            ConvertResult failure = std::move(written.result);
            result.warnings.insert(result.warnings.end(), failure.warnings.begin(), failure.warnings.end());
            failure.warnings = std::move(result.warnings);
            return failure;
        }
        publishLater(*job.publisher, job, shownOutput, pages, sources, reads, std::move(written), std::move(result),
                     std::move(*done));
        return std::nullopt;
    }
    OutputWriter writer{module, job, documentOptions, sync, shownOutput, result};
    for (std::size_t o = 0; o < outputs; ++o) {
        const std::span<const Page> chosen =
            numbered ? std::span<const Page>(&pages[o], 1) : std::span<const Page>(pages);
        const std::span<const PageSource> from = std::span<const PageSource>(sources).subspan(o, chosen.size());
        if (!writer.write(numbered ? o + 1 : 0, chosen, from)) return writer.failure;
    }
    if (job.report != nullptr) {
        for (std::size_t i = 0; i < reads.size(); ++i) reportLost(*job.report, job, i, reads[i].outcome, shownOutput);
    }
    return finished(result, writer.status(), sync, ownSync, shownOutput);
}

}  // namespace

ConvertResult convertFile(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& readOptions,
                          const WriteOptions& writeOptions) {
    return *convertWith(module, job, readOptions, writeOptions, nullptr);
}

void convertFileThen(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& readOptions,
                     const WriteOptions& writeOptions, std::function<void(ConvertResult)> done) {
    std::optional<ConvertResult> result = convertWith(module, job, readOptions, writeOptions, &done);
    if (result) done(std::move(*result));
}

}  // namespace tarn::smptool
