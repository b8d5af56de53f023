// SPDX-License-Identifier: MIT
#include "tools/smptool/convert_command.h"

#include <cstdio>

#include "tools/smptool/conversion/convert_file.h"
#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/conversion/page_report.h"
#include "tools/smptool/conversion_checks.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/standard_streams.h"

namespace tarn::smptool {

namespace {

// Runs one conversion from parsed options: it settles each format, refuses options that do not fit
// together, hands a filled ConvertJob to convertFile and turns the result into messages and an
// exit status. The checks that end in EXIT_USAGE all come before standard input is consumed or the
// report is opened, so a refused command touches neither. Standard input is first copied to a
// temporary file; from then on the job names that file while messages still show "-". The
// temporary file and the report are locals the job refers to, so both must outlive the convertFile
// call.
bool isStandard(const std::string& path) { return path == STANDARD_STREAM; }

// The format of `path`: --from/--to's, else its extension's. Nothing, with
// the message written, when neither tells or this build lacks it.
std::optional<ImageFormat> formatOf(const std::string& path, const std::optional<ImageFormat>& named, const char* flag,
                                    std::FILE* messages) {
    // The third character tells the flags apart: 'f' in "--from", 't' in "--to". Any other flag
    // passed here would count as writing.
    const bool reading = flag[2] == 'f';
    // What this build reads for an input, or writes for the output.
    const std::string offered = joinedNames(reading ? readFormatNames() : writeFormatNames());
    if (isStandard(path) && !named) {
        tell(messages, path,
             std::string("standard ") + (reading ? "input" : "output") + " has no extension; name its format with " +
                 flag + " (" + offered + ")");
        return std::nullopt;
    }
    // A named format wins over the extension: scan.tif with --from png is taken as PNG.
    const std::optional<ImageFormat> format = named ? named : formatFromPath(path);
    if (!format) {
        tell(messages, path, std::string("unknown format; name it with ") + flag + " (" + offered + ")");
        return std::nullopt;
    }
    if (!formatAvailable(*format)) {
        tell(messages, path, notInThisBuild(*format));
        return std::nullopt;
    }
    return format;
}

}  // namespace

int runConvert(const host::FilterModule& module, const ConvertOptions& options, std::FILE* messages, std::FILE* in,
               std::FILE* out) {
    // Everything the command line can get wrong is refused before anything
    // is read or written.
    const std::optional<ImageFormat> to = formatOf(options.output, options.to, "--to", messages);
    if (!to) return EXIT_USAGE;
    ConvertJob job;
    job.to = *to;
    // An existing output is replaced, as cp replaces it; a write-protected
    // one, which cp refuses, only with --overwrite.
    job.overwrite = true;
    job.replaceWriteProtected = options.overwrite;
    job.recode = options.recode;
    std::size_t standardInputs = 0;
    for (const std::string& path : options.inputs) {
        const std::optional<ImageFormat> from = formatOf(path, options.from, "--from", messages);
        if (!from) return EXIT_USAGE;
        // Being available is not enough for an input, since formatOf makes the same check for
        // outputs; reading is asked about separately.
        if (!formatReadable(*from)) {
            tell(messages, path, notReadable(*from));
            return EXIT_USAGE;
        }
        standardInputs += isStandard(path) ? 1 : 0;
        job.inputs.push_back({path, *from, {}});
    }
    std::vector<ImageFormat> from;
    for (const InputFile& input : job.inputs) from.push_back(input.format);
    // The initialisers follow the member order of ConversionChoices. Three bools stand among them,
    // so swapping two would still compile and blame the wrong option.
    if (const std::string problem = conversionProblem(
            {*to, options.read, options.write, options.codingNamed, options.recode, options.thresholdNamed, from});
        !problem.empty()) {
        tell(messages, problem);
        return EXIT_USAGE;
    }
    if (standardInputs > 1) {
        tell(messages, "standard input (-) can be read once only");
        return EXIT_USAGE;
    }
    const bool multiPage = formatInfo(*to).multiPage;
    if (options.inputs.size() > 1 && !multiPage) {
        tell(messages, std::string(formatName(*to)) + " holds one page; " + std::to_string(options.inputs.size()) +
                           " inputs need a format that holds pages (" + documentFormatNames() +
                           "), or convert them one at a time");
        return EXIT_USAGE;
    }
    // With --all-pages a one-page format gets one file for each page; that works beside a named
    // output but not in a single stream.
    if (isStandard(options.output) && options.read.allPages && !multiPage) {
        tell(messages, std::string("--all-pages into ") + formatName(*to) +
                           " makes a file a page, which standard output cannot take");
        return EXIT_USAGE;
    }

    std::string error;
    // Declared outside the block below so that it is still there when convertFile reads from its
    // path.
    TemporaryFile spooled;
    if (standardInputs == 1) {
        if (!spooled.make("stdin", error) || !spoolInto(in, spooled, error)) {
            tell(messages, "-", "cannot keep standard input: " + error);
            return EXIT_SOME_FAILED;
        }
        for (InputFile& input : job.inputs) {
            if (isStandard(input.path)) {
                // The shown name must be taken before the path is overwritten on the next line, or
                // "-" would be lost from the messages.
                input.shownAs = input.path;  // "-"
                input.path = spooled.path();
            }
        }
    }
    job.output = options.output;
    if (isStandard(options.output)) {
        job.standardOutput = out;
        job.outputShownAs = options.output;  // "-"
    }

    PageReport report;
    if (!options.reportPath.empty()) {
        // Opened before converting, so an unwritable report path stops the run before any output
        // is made.
        if (!report.open(options.reportPath, error)) {
            tell(messages, options.reportPath, std::string("cannot write the report: ") + error);
            return EXIT_SOME_FAILED;
        }
        job.report = &report;
    }

    const ConvertResult result = convertFile(module, job, options.read, options.write);
    // Warnings are written whatever the status, and ahead of the failures.
    for (const std::string& warning : result.warnings) warn(messages, warning);
    int status = EXIT_DONE;
    if (result.status != ConvertStatus::Converted) {
        tell(messages, result.failedPath, result.message);
        for (const auto& [path, reason] : result.moreFailures) {
            tell(messages, path, reason);
        }
        status = EXIT_SOME_FAILED;
    }
    // close() is called even when no report was opened. If it fails, the exit status is a failure
    // although the conversion itself may have succeeded.
    if (!report.close()) {
        tell(messages, options.reportPath, "cannot write the report");
        status = EXIT_SOME_FAILED;
    }
    return status;
}

}  // namespace tarn::smptool
