// SPDX-License-Identifier: MIT
#include "tools/smptool/convert_file.h"

#include <new>

#include "tools/smptool/output/output_file.h"

namespace tarn::smptool {

namespace {

// Converts one input to one output: all pages are read into memory, written under the output's
// temporary path, and only then published under the real name. A failure while reading returns
// before an OutputFile exists; one while writing discards it. Results start out as Failed, so this
// helper sets just the path and the message. Warnings are gathered from both steps, prefixed with
// the file they concern.
ConvertResult failed(const std::string& path, std::string message) {
    ConvertResult result;
    result.failedPath = path;
    result.message = std::move(message);
    return result;
}

void keepWarnings(ConvertResult& result, const std::string& path, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) result.warnings.push_back(path + ": " + warning);
}

}  // namespace

ConvertResult convertFile(const host::FilterModule& module, const ConvertJob& job, const ReadOptions& readOptions,
                          const WriteOptions& writeOptions) {
    ConvertResult result;
    std::vector<Page> pages;
    try {
        const FileOutcome read = readPages(module, job.input, job.from, readOptions, pages);
        if (!read.ok) return failed(job.input, read.message);
        keepWarnings(result, job.input, read.warnings);
    } catch (const std::bad_alloc&) {
        // Caught here so that one oversized image fails its own conversion instead of ending a
        // whole batch.
        return failed(job.input, "not enough memory for the image");
    }

    OutputSync ownSync;
    // A caller's sync is shared between conversions, and that caller flushes its folders; ownSync
    // serves a conversion that stands alone.
    OutputSync& sync = job.sync != nullptr ? *job.sync : ownSync;
    OutputFile output(job.output, sync);
    FileOutcome written;
    try {
        written = writePages(module, output.writePath(), job.to, writeOptions, pages);
    } catch (const std::bad_alloc&) {
        written.ok = false;
        written.message = "not enough memory to write the image";
    }
    if (!written.ok) {
        output.discard();
        ConvertResult failure = failed(job.output, written.message);
        // failed() starts from a fresh result, so the warnings gathered while reading have to be
        // moved across.
        failure.warnings = std::move(result.warnings);
        return failure;
    }
    keepWarnings(result, job.output, written.warnings);

    std::string error;
    switch (output.publish(job.overwrite, error)) {
        case PublishResult::Published: result.status = ConvertStatus::Converted; break;
        case PublishResult::AlreadyExists: result.status = ConvertStatus::OutputExists; break;
        case PublishResult::Failed:
            result.status = ConvertStatus::Failed;
            result.failedPath = job.output;
            result.message = "cannot put the output in place: " + error;
            break;
    }
    // Folders are flushed only for the local sync. A failure here turns even a published output
    // into Failed, and with several failures the last one's message stays.
    if (&sync == &ownSync) {
        for (const FolderFailure& failure : ownSync.flushFolders()) {
            result.status = ConvertStatus::Failed;
            result.failedPath = job.output;
            result.message = "cannot flush the folder " + failure.folder + " to disk: " + failure.reason;
        }
    }
    return result;
}

}  // namespace tarn::smptool
