// SPDX-License-Identifier: MIT
#include "tools/smptool/batch_command.h"

#include <cstdio>
#include <filesystem>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/conversion_checks.h"
#include "tools/smptool/exit_status.h"

#ifdef _WIN32
#include <io.h>
// The Windows runtime spells these with a leading underscore; the macros let the terminal test
// below be written once.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace tarn::smptool {

// `options` is a copy because the run's formats, report and progress bar settings are filled in
// here before the batch starts.
int runBatchCommand(const host::FilterModule& module, BatchCommandOptions options, std::FILE* messages) {
    // What the command line gets wrong is refused (exit 2) before anything is looked at.
    for (const ImageFormat format : {options.plan.from, options.plan.to}) {
        if (!formatAvailable(format)) {
            tell(messages, notInThisBuild(format));
            return EXIT_USAGE;
        }
    }
    if (!formatReadable(options.plan.from)) {
        tell(messages, notReadable(options.plan.from));
        return EXIT_USAGE;
    }
    // The answer is the text of the problem, and an empty one means the options fit together.
    if (const std::string problem = conversionProblem({options.plan.to,
                                                       options.run.read,
                                                       options.run.write,
                                                       options.codingNamed,
                                                       options.run.recode,
                                                       options.thresholdNamed,
                                                       {options.plan.from}});
        !problem.empty()) {
        tell(messages, problem);
        return EXIT_USAGE;
    }
    // Joining puts several pages into one output, so a target format whose `multiPage` is false is
    // refused before any folder is read.
    if (options.plan.joinFolders && !formatInfo(options.plan.to).multiPage) {
        tell(messages, std::string("--join-folders makes documents: ") + formatName(options.plan.to) +
                           " holds one page (" + documentFormatNames() + " hold pages)");
        return EXIT_USAGE;
    }
    std::error_code failure;
    // With an error code passed, a path that is missing or cannot be examined gives false instead
    // of an exception, and ends in the same message.
    if (!std::filesystem::is_directory(host::pathFromUtf8(options.plan.source), failure)) {
        tell(messages, options.plan.source, "not a folder");
        return EXIT_SOME_FAILED;
    }
    // The run holds only a pointer to this report, so it must outlive runBatch; it is closed after
    // the summary.
    PageReport report;
    if (!options.reportPath.empty()) {
        std::string error;
        // Opened before planning, so that a path that cannot be written ends the command before
        // any file is converted.
        if (!report.open(options.reportPath, error)) {
            tell(messages, options.reportPath, std::string("cannot write the report: ") + error);
            return EXIT_SOME_FAILED;
        }
        options.run.report = &report;
    }
    // The plan's formats replace whatever the run options held, so that files are converted as the
    // formats they were listed for.
    options.run.from = options.plan.from;
    options.run.titleFromFolder = options.plan.joinFolders;
    options.run.to = options.plan.to;
    const BatchPlan plan = planBatch(options.plan);
    options.run.progressBar = isatty(fileno(messages)) != 0;
    const BatchSummary summary = runBatch(module, plan, options.run, messages);
    // When some folder could not be read, the plan may be empty for that reason, so nothing is
    // said about there being no files.
    if (plan.items.empty() && plan.unreadableFolders.empty()) {
        tell(messages, options.plan.source,
             std::string("no ") + formatName(options.plan.from) + " files found" +
                 (plan.filesOutsideShard > 0 ? " in this shard" : ""));
    }
    printSummary(messages, summary);
    // Closing can fail too, and its result must be known before the exit status is chosen.
    const bool reported = report.close();
    if (!reported) tell(messages, options.reportPath, "cannot write the report");
    // Being stopped outranks failures: with 3 files failed and 10 not started, the status is
    // EXIT_INTERRUPTED.
    if (summary.notStarted > 0) return EXIT_INTERRUPTED;
    if (!reported) return EXIT_SOME_FAILED;
    // The list of failures decides, not the `failed` count, which covers items only and leaves out
    // folders.
    return summary.failures.empty() ? EXIT_DONE : EXIT_SOME_FAILED;
}

}  // namespace tarn::smptool
