// SPDX-License-Identifier: MIT
// smptool: the command-line host of the SMP filter module.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/conversion_checks.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/info_command.h"
#include "tools/smptool/thumbnail_command.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

using namespace tarn::smptool;

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

#ifdef _WIN32
// Our text is UTF-8 (the manifest makes it the code page of every narrow
// call, the command line's too); a console shows it as such while smptool
// runs, and gets its own code page back when smptool ends.
class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP()) {
        if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() {
        if (previous_ != 0) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_;
};
#endif

// The signals that ask a batch to stop: an interrupt, and the end of a job
// (kill, Slurm's cancel) or of its terminal. Windows has no SIGHUP.
constexpr int STOP_SIGNALS[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

// The first one lets the files in hand finish, so that no temporary output
// of ours is left (named ones are where a file system has no unnamed
// files), and the summary is told; a second one ends the program at once.
extern "C" void onStopSignal(int number) {
    stopSignal.store(number);
    stopRequested.store(true);
    for (const int stop : STOP_SIGNALS) std::signal(stop, SIG_DFL);
}

// The coding a --compression name stands for. CLI11 has checked the name
// against the same list already; a name that still is not a coding is a
// usage error, never a coding chosen for the user.
Coding parsedCoding(const std::string& name) {
    const std::optional<Coding> coding = codingFromName(name);
    // ValidationError is a CLI::ParseError, so this function has to be called inside main's try
    // block, whose catch prints the message and picks the exit status.
    if (!coding) throw CLI::ValidationError("--compression", name + " is not a coding");
    return *coding;
}

// The formats --from (reading) or --to may name: the help lists what this
// build reads or writes, and any other name is refused in words.
CLI::Validator formatChoice(bool reading) {
    // Builds the list shown in the help: the opening brace goes before the first name and a comma
    // before each later one, so the names smp and pdf would give {smp,pdf}.
    std::string offered;
    for (const std::string& name : reading ? readFormatNames() : writeFormatNames())
        offered += (offered.empty() ? "{" : ",") + name;
    offered += "}";
    // CLI11 takes an empty result as acceptance and any other text as the error to show. The
    // lambda runs during parsing, after this function has returned, so it holds its own copy of
    // `reading`.
    return CLI::Validator([reading](std::string& name) { return formatChoiceProblem(name, reading); }, offered);
}

// The options every conversion takes, on `command`; the coding is kept as
// its name until the command line is parsed. The --compression option is
// returned, and the --threshold one put in `threshold`, to tell a value
// given from the default.
CLI::Option* addConversionOptions(CLI::App* command, ReadOptions& read, std::string& coding, CLI::Option*& threshold) {
    CLI::Option* compression =
        command
            ->add_option("--compression", coding,
                         "Coding of a written SMP file (none, g3, g3-2d, g4) or TIFF file (also packbits); refused "
                         "for other outputs (PDF pages are G4, their own G4 data where they have it)")
            ->check(CLI::IsMember(codingNames(), CLI::ignore_case))
            ->capture_default_str();
    threshold = command
                    ->add_option("--threshold", read.thresholdPercent,
                                 "Grey and colour pixels darker than this percentage of white become black")
                    ->check(CLI::Range(0, 100))
                    ->capture_default_str();
    command
        ->add_option("--page", read.page,
                     "Read only this page of each input, counted from 1 (default: every page into a document (" +
                         documentFormatNames() +
                         "); a multi-page input into a one-page format needs --page or --all-pages)")
        ->check(CLI::PositiveNumber);
    command->add_flag("--all-pages", read.allPages,
                      "Read every page of a multi-page TIFF file also into a one-page format, a numbered file each "
                      "(OUT-1.png, OUT-2.png, ...)");
    command->add_flag("--lenient", read.lenient,
                      "Keep the rows of damaged SMP or TIFF data that can be read, the rest white, coded again");
    return compression;
}

// The options about carrying coded data over.
void addCarryOptions(CLI::App* command, bool& recode, std::string& report) {
    command->add_flag(
        "--recode", recode,
        "Code every page again, even where the output (" + carryingFormatNames() + ") could carry its own G3/G4 data");
    command->add_option("--report", report,
                        "Write a JSON line a page written: input, page, output, action (copied, recoded, "
                        "salvaged, lost), rows_lost");
}

// The document options as typed, parsed once the command line is read.
struct DocumentTexts {
    // An empty text in this struct means the option was not given.
    std::string paper;
    std::string fit;
    std::string dpi;
    std::string defaultDpi;
    bool noBookmarks = false;
};

// The options about documents (paper, information, bookmarks) and the
// resolution pages are given, on `command`.
void addDocumentOptions(CLI::App* command, DocumentTexts& texts, DocumentInfo& info) {
    // The texts with a syntax of their own go to `texts` for parseDocumentTexts; title, author and
    // the like are free text and go straight into `info`.
    command->add_option("--page-size", texts.paper,
                        "PDF: put every page on this paper (A4, A3, A5, Letter, Legal, or WxH with mm, cm, in or pt: "
                        "210x297mm), the image centred; default: each page at its image's true size");
    command
        ->add_option("--fit", texts.fit,
                     "With --page-size: into (default; as large as fits, aspect kept), fill (covers the paper, "
                     "aspect kept), shrink (only larger images made smaller), exact (stretched)")
        ->check(CLI::IsMember(pageFitNames(), CLI::ignore_case));
    command->add_option("--title", info.title,
                        "The document's title (pdf, tiff; with --join-folders: the folder's name)");
    command->add_option("--author", info.author, "The document's author (pdf, tiff)");
    command->add_option("--subject", info.subject, "The document's subject (pdf, tiff)");
    command->add_option("--keywords", info.keywords, "The document's keywords (pdf)");
    command->add_option("--creator", info.creator, "The program the pages were made with (pdf)");
    command->add_flag(
        "--no-bookmarks", texts.noBookmarks,
        "Leave out the bookmarks of a PDF made of several inputs (by default one an input, at its first page)");
    // No check is attached here: parseDocumentTexts refuses a bad resolution, with a message that
    // states the accepted form and range.
    command->add_option("--dpi", texts.dpi,
                        "X or XxY: the resolution of every page (a PDF page's size, the TIFF, PNG and SMP fields), "
                        "never changing a pixel");
    command->add_option("--default-dpi", texts.defaultDpi,
                        "X or XxY: the resolution of pages that have none (PDF places them at 200 dpi without it)");
}

// The document options from their texts; a text that is not one is a usage error.
void parseDocumentTexts(const DocumentTexts& texts, WriteOptions& options) {
    // Without a paper size the paper option keeps the value it had, and so do the fit and the
    // resolutions below when their texts are empty.
    if (!texts.paper.empty()) {
        options.document.paper = parsePaperSize(texts.paper);
        if (!options.document.paper) {
            throw CLI::ValidationError("--page-size", texts.paper +
                                                          " is not a paper size: A4, A3, A5, Letter, Legal, or WxH "
                                                          "with a unit (mm, cm, in, pt), e.g. 210x297mm");
        }
    }
    // No test of the result is made, because the IsMember check on --fit has already refused other
    // names.
    if (!texts.fit.empty()) options.document.fit = parsePageFit(texts.fit);
    // The flag is negative and the option positive, so it is inverted; this assignment is made
    // even when the flag was not given.
    options.document.bookmarks = !texts.noBookmarks;
    // Both resolutions share one parse and one error message; each tuple holds the flag to name,
    // the text to read and the option to fill. --dpi comes first, so it is the one reported if
    // both are bad.
    for (const auto& [flag, text, target] :
         {std::tuple{"--dpi", &texts.dpi, &options.resolution.override},
          std::tuple{"--default-dpi", &texts.defaultDpi, &options.resolution.fallback}}) {
        if (text->empty()) continue;
        *target = parseResolution(*text);
        if (!*target) {
            throw CLI::ValidationError(flag, *text + " is not a resolution: X or XxY dots per inch, 1 to 32767");
        }
    }
}

// Whether standard output is an open descriptor. With it closed (`>&-`) the
// first file smptool opened would take its number and receive what was
// meant for standard output.
bool standardOutputOpen() {
#ifdef _WIN32
    return _fileno(stdout) >= 0 && _get_osfhandle(_fileno(stdout)) != -1;
#else
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
#endif
}

// Keeps descriptor 1 taken while smptool runs with standard output closed
// and writes nothing to it (batch, convert into a file).
void holdStandardOutput() {
#ifndef _WIN32
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != STDOUT_FILENO) ::close(null);
#endif
}

// What became of standard output: anything written to it must have reached
// it, or the run says so and fails.
int withStandardOutputChecked(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    tell(stderr, std::string("cannot write to standard output: ") + std::strerror(errno));
    return status == EXIT_DONE ? EXIT_SOME_FAILED : status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const Utf8Console console;
#endif
#ifdef __GLIBC__
    // A batch's documents each take and give back a megabyte or so (their
    // pages' streams and the decoders' lists). glibc gives the top of its heap back
    // to the system once more than twice its largest freed mapping is free
    // there (a fax page's: a third of a megabyte), so every document ended
    // by shrinking the heap and the next faulted the same memory back in,
    // zeroed, page by page. Its memory is kept up to 8 MiB instead, and
    // blocks up to 32 MiB (where glibc's own threshold stops) come from the
    // heap from the start; larger ones, a huge page's rows, are mapped and
    // given back whole as ever.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
    CLI::App app{
        "smptool: identify and convert SMP bi-level image files through the TarnSmp filter module.\n"
        "Reads " +
            joinedNames(readFormatNames()) + "; writes " + joinedNames(writeFormatNames()) +
            "; chosen by file extension unless --from/--to name them.",
        "smptool"};
    app.set_version_flag("--version", "smptool " TARN_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    // A leading '/' starts a path, never an option, also on Windows (where
    // Wine and MSYS users pass Unix-style paths).
    app.allow_windows_style_options(false);

    std::string modulePath;
    app.add_option("--module", modulePath, "Path of the filter module (default: beside smptool, or ../lib)");
    std::uint64_t maxPixels = DEFAULT_MAX_PIXELS;
    app.add_option("--max-pixels", maxPixels,
                   "Refuse images of more pixels than this, before allocating them (default: 2^31, 256 MiB of rows)")
        ->check(CLI::PositiveNumber);

    std::vector<std::string> infoFiles;
    bool infoJson = false;
    CLI::App* info = app.add_subcommand("info", "Describe SMP files: size, compression, resolution, file size");
    info->add_option("FILE", infoFiles, "Files to describe")->required();
    info->add_flag("--json", infoJson, "Print a JSON array, one object per file, instead of a table");

    ConvertOptions convertOptions;
    std::string convertFrom;
    std::string convertTo;
    CLI::App* convert = app.add_subcommand(
        "convert", "Convert IN... to OUT, the formats known by their extensions; several inputs make one document (" +
                       documentFormatNames() + ")");
    std::vector<std::string> convertPaths;
    convert
        ->add_option("IN... OUT", convertPaths,
                     "The files to read, their pages in this order, then the file to write unless -o names it (an "
                     "existing file is replaced, a write-protected one only with --overwrite; a device or FIFO is "
                     "written into); - is standard input or output, its format named by --from or --to")
        ->expected(0, CLI::detail::expected_max_vector_size);
    std::string convertOutput;
    convert->add_option("-o,--output", convertOutput, "The file to write, instead of the last of IN... OUT");
    convert->add_flag("--overwrite", convertOptions.overwrite,
                      "Replace the output even where it is write-protected (an existing output is replaced anyway)");
    convert->add_option("--from", convertFrom, "The input's format, whatever its extension")->check(formatChoice(true));
    convert->add_option("--to", convertTo, "The output's format, whatever its extension")->check(formatChoice(false));
    std::string convertCoding = "g4";
    CLI::Option* convertThreshold = nullptr;
    const CLI::Option* convertCompression =
        addConversionOptions(convert, convertOptions.read, convertCoding, convertThreshold);
    addCarryOptions(convert, convertOptions.recode, convertOptions.reportPath);
    DocumentTexts convertDocument;
    addDocumentOptions(convert, convertDocument, convertOptions.write.document.info);

    BatchCommandOptions batchOptions;
    std::string shard;
    CLI::App* batch = app.add_subcommand(
        "batch", "Convert every SMP file (or every file of --from) under SRC into a mirror of its tree under DST");
    batch->add_option("SRC", batchOptions.plan.source, "The folder to read")->required();
    batch->add_option("DST", batchOptions.plan.destination, "The folder to write (made if missing)")->required();
    std::string batchTo;
    std::string batchFrom = "smp";
    batch->add_option("--to", batchTo, "The format to write")->check(formatChoice(false))->required();
    batch->add_option("--from", batchFrom, "The files to convert, by extension")
        ->check(formatChoice(true))
        ->capture_default_str();
    batch
        ->add_option("-j,--jobs", batchOptions.run.threads,
                     "Files converted at once (default: one per core), as many as their pages fit in memory; while one "
                     "waits for "
                     "the disk another goes on")
        ->check(CLI::PositiveNumber);
    batch->add_flag("--overwrite", batchOptions.run.overwrite, "Replace outputs that exist (default: skip them)");
    bool noSync = false;
    batch->add_flag("--no-sync", noSync,
                    "Do not flush outputs to disk before naming them: faster, for scratch outputs only");
    batch->add_option("--shard", shard,
                      "K/N: take only the K-th of N stable shares of the files (by a hash of their paths), K from 1");
    batch->add_flag("--join-folders", batchOptions.plan.joinFolders,
                    "One document (" + documentFormatNames() +
                        ") a folder, of its files in the natural order of their names (p2 "
                        "before p10), named DST/<folder>.pdf; SRC's own files make DST/<name of SRC>.pdf. A shard "
                        "takes whole folders");
    std::string batchCoding = "g4";
    CLI::Option* batchThreshold = nullptr;
    const CLI::Option* batchCompression =
        addConversionOptions(batch, batchOptions.run.read, batchCoding, batchThreshold);
    addCarryOptions(batch, batchOptions.run.recode, batchOptions.reportPath);
    DocumentTexts batchDocument;
    addDocumentOptions(batch, batchDocument, batchOptions.run.write.document.info);

    ThumbnailOptions thumbnailOptions;
    CLI::App* thumbnail = app.add_subcommand(
        "thumbnail",
        "Write the picture a file manager shows for an SMP file: its page shrunk into a PNG, text kept "
        "legible as grey (share/thumbnailers/smptool.thumbnailer runs it)");
    thumbnail->add_option("IN", thumbnailOptions.input, "The SMP file")->required();
    thumbnail->add_option("OUT", thumbnailOptions.output, "The PNG to write (replaced if it exists)")->required();
    thumbnail
        ->add_option("-s,--size", thumbnailOptions.size,
                     "The thumbnail's longest side in pixels; a smaller page keeps its size")
        ->check(CLI::Range(1, MAX_THUMBNAIL_SIZE))
        ->capture_default_str();
    // `--` ends the options: what follows are paths, also those that start
    // with '-' (`convert IN -- -OUT.pdf`). CLI11 would hand them back to the
    // main command once IN is given, so they are taken apart here.
    std::vector<std::string> afterOptions;
    int parsedCount = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--") continue;
        if (std::find(argv + 1, argv + i, std::string_view("convert")) != argv + i) {
            afterOptions.assign(argv + i + 1, argv + argc);
            parsedCount = i;
        }
        break;
    }

    try {
        app.parse(parsedCount, argv);
        convertPaths.insert(convertPaths.end(), afterOptions.begin(), afterOptions.end());
        if (convert->parsed() && convertPaths.empty()) throw CLI::RequiredError("IN... OUT");
        if (!shard.empty()) {
            const auto parsed = parseShard(shard);
            if (!parsed) throw CLI::ValidationError("--shard", "must be K/N with 1 <= K <= N, e.g. 3/8");
            batchOptions.plan.shard = *parsed;
        }
        convertOptions.write.coding = parsedCoding(convertCoding);
        batchOptions.run.write.coding = parsedCoding(batchCoding);
        convertOptions.codingNamed = convertCompression->count() > 0;
        batchOptions.codingNamed = batchCompression->count() > 0;
        convertOptions.thresholdNamed = convertThreshold->count() > 0;
        batchOptions.thresholdNamed = batchThreshold->count() > 0;
        parseDocumentTexts(convertDocument, convertOptions.write);
        parseDocumentTexts(batchDocument, batchOptions.run.write);
        // -o OUT names the output as img2pdf's users type it; without it the
        // last path is the output.
        if (convert->parsed() && convertOutput.empty() && convertPaths.size() < 2) {
            throw CLI::ValidationError("IN... OUT", "give the files to read and then the file to write (or -o OUT)");
        }
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? EXIT_DONE : EXIT_USAGE;
    }

    const bool writesStandardOutput =
        info->parsed() ||
        (convert->parsed() && (convertOutput.empty() ? convertPaths.back() : convertOutput) == STANDARD_STREAM);
    if (!standardOutputOpen()) {
        if (writesStandardOutput) {
            tell(stderr, "standard output is closed: nothing could be written to it");
            return EXIT_SOME_FAILED;
        }
        holdStandardOutput();
    }

    if (modulePath.empty()) modulePath = tarn::host::defaultModulePath();
    std::string error;
    auto module = tarn::host::FilterModule::load(modulePath, error);
    if (module == nullptr) {
        tell(stderr, std::string("cannot load the filter module: ") + error);
        return EXIT_SOME_FAILED;
    }

    if (info->parsed()) return withStandardOutputChecked(runInfo(*module, infoFiles, infoJson, stdout, stderr));
    if (thumbnail->parsed()) {
        thumbnailOptions.maxPixels = maxPixels;
        return runThumbnail(*module, thumbnailOptions, stderr);
    }
    if (convert->parsed()) {
        if (!convertFrom.empty()) convertOptions.from = formatFromName(convertFrom);
        if (!convertTo.empty()) convertOptions.to = formatFromName(convertTo);
        if (convertOutput.empty()) {
            convertOptions.output = convertPaths.back();
            convertPaths.pop_back();
        } else {
            convertOptions.output = convertOutput;
        }
        convertOptions.inputs = convertPaths;
        convertOptions.read.maxPixels = maxPixels;
        return withStandardOutputChecked(runConvert(*module, convertOptions, stderr));
    }
    if (batch->parsed()) {
        batchOptions.plan.from = *formatFromName(batchFrom);
        batchOptions.plan.to = *formatFromName(batchTo);
        batchOptions.run.read.maxPixels = maxPixels;
        batchOptions.run.stop = &stopRequested;
        batchOptions.run.sync = !noSync;
        for (const int stop : STOP_SIGNALS) std::signal(stop, onStopSignal);
        const int status = runBatchCommand(*module, batchOptions, stderr);
        // Stopped: 128 + the signal's number, as a shell tells a process it ended.
        if (status == EXIT_INTERRUPTED && stopSignal.load() != 0) return EXIT_SIGNALLED + stopSignal.load();
        return status;
    }
    return EXIT_USAGE;
}
