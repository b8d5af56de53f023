// SPDX-License-Identifier: MIT
#include "tools/smptool/batch_command.h"

#include <cstdio>
#include <filesystem>

#include "tools/smptool/conversion_checks.h"
#include "tools/smptool/exit_status.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace tarn::smptool {

int runBatchCommand(const host::FilterModule& module, BatchCommandOptions options, std::FILE* messages) {
    // What the command line gets wrong is refused (exit 2) before anything is looked at.
    for (const ImageFormat format : {options.plan.from, options.plan.to}) {
        if (!formatAvailable(format)) {
            std::fprintf(messages, "smptool: %s\n", notInThisBuild(format).c_str());
            return EXIT_USAGE;
        }
    }
    if (!formatReadable(options.plan.from)) {
        std::fprintf(messages, "smptool: %s\n", notReadable(options.plan.from).c_str());
        return EXIT_USAGE;
    }
    if (const std::string problem =
            conversionProblem({options.plan.to, options.run.read, options.run.write, options.codingNamed});
        !problem.empty()) {
        std::fprintf(messages, "smptool: %s\n", problem.c_str());
        return EXIT_USAGE;
    }
    if (options.plan.joinFolders && !formatInfo(options.plan.to).multiPage) {
        std::fprintf(messages, "smptool: --join-folders makes documents: %s holds one page (%s hold pages)\n",
                     formatName(options.plan.to), documentFormatNames().c_str());
        return EXIT_USAGE;
    }
    std::error_code failure;
    if (!std::filesystem::is_directory(options.plan.source, failure)) {
        std::fprintf(messages, "smptool: %s: not a folder\n", options.plan.source.c_str());
        return EXIT_SOME_FAILED;
    }
    PageReport report;
    if (!options.reportPath.empty()) {
        std::string error;
        if (!report.open(options.reportPath, error)) {
            std::fprintf(messages, "smptool: %s: cannot write the report: %s\n", options.reportPath.c_str(),
                         error.c_str());
            return EXIT_SOME_FAILED;
        }
        options.run.report = &report;
    }
    options.run.from = options.plan.from;
    options.run.to = options.plan.to;
    const BatchPlan plan = planBatch(options.plan);
    options.run.progressBar = isatty(fileno(messages)) != 0;
    const BatchSummary summary = runBatch(module, plan, options.run, messages);
    if (plan.items.empty() && plan.unreadableFolders.empty()) {
        std::fprintf(messages, "smptool: %s: no %s files found%s\n", options.plan.source.c_str(),
                     formatName(options.plan.from), plan.filesOutsideShard > 0 ? " in this shard" : "");
    }
    printSummary(messages, summary);
    const bool reported = report.close();
    if (!reported) std::fprintf(messages, "smptool: %s: cannot write the report\n", options.reportPath.c_str());
    if (summary.notStarted > 0) return EXIT_INTERRUPTED;
    if (!reported) return EXIT_SOME_FAILED;
    return summary.failures.empty() ? EXIT_DONE : EXIT_SOME_FAILED;
}

}  // namespace tarn::smptool
