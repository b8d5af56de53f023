// SPDX-License-Identifier: MIT
// The archive benchmark: a tree of SMP pages on disk (fax pages of 1728 x
// 2292 at 204 x 196 dpi and 300 dpi letters of 2480 x 3508; Group 4, Group 3
// 1D and Group 3 2D in turn), `smptool batch SRC DST --to pdf --join-folders
// -j N` run on it as a program into a fresh DST with durable outputs (the
// default: every document flushed before it takes its name), and the pages
// counted from the documents written, through qpdf, not taken from the tool.
//
// Reported: pages/s at each thread count (the median of the runs, and the
// best), the CPU time of the child (user + sys from wait4) per page, the
// scaling per thread (pages/s at -j N over N times pages/s at -j 1), and the
// load average before and after each run, since other work on the machine
// shows in every figure. Runs of the thread counts take turns, so that a
// change in the machine's load falls on all of them alike. Beside each
// thread count N above 1, N processes of one thread each share the folders
// (--shard k/N): the machine's own scaling on independent work, so that the
// threads' scaling can be read against it (--no-processes leaves it out).
//
//   archive_bench [--pages N] [--per-folder F] [--threads 1,15] [--runs R]
//                 [--dir FOLDER] [--keep] [--no-processes]
//                 [-- extra smptool batch arguments]
//
// The goal: 16,700 pages/s (a million pages a minute) on 15 cores, with a
// scaling of at least 0.9 per thread.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_images.h"
#include "bench/smp_pages.h"

extern char** environ;

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

constexpr double GOAL_PAGES_PER_SECOND = 16700;
constexpr double GOAL_SCALING = 0.9;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "archive_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Settings {
    int pages = 12000;
    int perFolder = 10;
    std::vector<unsigned> threads;
    int runs = 3;
    fs::path dir;
    bool keep = false;
    bool processes = true;           // also N processes of one thread each
    std::vector<std::string> extra;  // more arguments for smptool batch
};

std::vector<unsigned> parseThreads(const std::string& list) {
    std::vector<unsigned> threads;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const int n = std::atoi(list.substr(at, comma - at).c_str());
        if (n < 1) die("--threads takes a list of counts from 1, e.g. 1,15");
        threads.push_back(static_cast<unsigned>(n));
        at = comma + 1;
    }
    return threads;
}

Settings parseSettings(int argc, char** argv) {
    Settings s;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    s.threads = {1, cores};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--pages") {
            s.pages = std::atoi(value().c_str());
        } else if (arg == "--per-folder") {
            s.perFolder = std::atoi(value().c_str());
        } else if (arg == "--threads") {
            s.threads = parseThreads(value());
        } else if (arg == "--runs") {
            s.runs = std::atoi(value().c_str());
        } else if (arg == "--dir") {
            s.dir = value();
        } else if (arg == "--keep") {
            s.keep = true;
        } else if (arg == "--no-processes") {
            s.processes = false;
        } else if (arg == "--") {
            s.extra.assign(argv + i + 1, argv + argc);
            break;
        } else {
            die("unknown argument " + arg +
                " (usage: archive_bench [--pages N] [--per-folder F] [--threads 1,15] [--runs R] [--dir FOLDER] "
                "[--keep] [--no-processes] [-- smptool batch arguments])");
        }
    }
    if (s.pages < 1 || s.perFolder < 1 || s.runs < 1) die("--pages, --per-folder and --runs must be at least 1");
    if (s.dir.empty()) s.dir = fs::temp_directory_path() / ("tarn-archive-bench-" + std::to_string(::getpid()));
    return s;
}

struct Tree {
    fs::path source;
    int folders = 0;
    std::uintmax_t bytes = 0;
    std::map<std::string, int> mix;  // pages of each kind and coding
};

// Page i of the tree: archive_bench's mix (archiveMixPage).
Tree buildTree(const Settings& s) {
    Tree tree;
    tree.source = s.dir / "src";
    // Each kind's distinct pages in each coding, made once.
    std::map<std::pair<const PageKind*, const SmpCoding*>, std::vector<std::vector<std::uint8_t>>> files;
    for (const PageKind* kind : {&FAX_PAGE, &LETTER_PAGE}) {
        for (int d = 0; d < DISTINCT_PAGES; ++d) {
            const Page page = archiveTextPage(*kind, d);
            for (const SmpCoding& coding : SMP_CODINGS)
                files[{kind, &coding}].push_back(smpFileOf(page, *kind, coding, codedPage(page, *kind, coding.coding)));
        }
    }
    for (int i = 0; i < s.pages; ++i) {
        const int folder = i / s.perFolder;
        const MixedPage mixed = archiveMixPage(i);
        char folderName[32];
        char fileName[32];
        std::snprintf(folderName, sizeof folderName, "folder%05d", folder);
        std::snprintf(fileName, sizeof fileName, "p%d.smp", i % s.perFolder + 1);
        const fs::path dir = tree.source / folderName;
        if (i % s.perFolder == 0) {
            fs::create_directories(dir);
            ++tree.folders;
        }
        const std::vector<std::uint8_t>& bytes =
            files[{mixed.kind, mixed.coding}][static_cast<std::size_t>(mixed.distinct)];
        std::ofstream out(dir / fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) die("cannot write " + (dir / fileName).string());
        tree.bytes += bytes.size();
        ++tree.mix[std::string(mixed.kind->name) + ", " + mixed.coding->name];
    }
    return tree;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

struct Run {
    unsigned threads = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // user + sys of the child
    long pages = 0;         // counted from the documents
    std::string loadBefore;
    std::string loadAfter;
    double pagesPerSecond() const { return static_cast<double>(pages) / seconds; }
};

// Pages in every PDF under `folder`, read by qpdf; the documents must be
// one a source folder.
long countPages(const fs::path& folder, int expectedDocuments) {
    long pages = 0;
    int documents = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
        try {
            QPDF pdf;
            pdf.processFile(entry.path().c_str());
            pages += static_cast<long>(QPDFPageDocumentHelper(pdf).getAllPages().size());
        } catch (const std::exception& error) {
            die(entry.path().string() + ": qpdf cannot read it: " + error.what());
        }
        ++documents;
    }
    if (documents != expectedDocuments)
        die("the batch wrote " + std::to_string(documents) + " documents for " + std::to_string(expectedDocuments) +
            " folders");
    return pages;
}

// How a run divides the work: one smptool with `threads` threads, or (the
// machine's own scaling, for comparison) `processes` smptools of one thread
// each, the k-th taking the k-th shard of the folders (--shard k/N).
struct Way {
    unsigned threads = 1;
    unsigned processes = 1;
    std::string name() const {
        return processes > 1 ? std::to_string(processes) + " x -j 1" : "-j " + std::to_string(threads);
    }
    unsigned cores() const { return processes > 1 ? processes : threads; }
    bool operator<(const Way& other) const {
        return cores() != other.cores() ? cores() < other.cores() : processes < other.processes;
    }
};

Run runBatch(const Settings& s, const Tree& tree, const std::string& smptool, const Way& way) {
    const fs::path destination = s.dir / "dst";
    fs::remove_all(destination);
    // What earlier runs left to write back goes to disk now, not during
    // this run's timing.
    ::sync();
    // The tool's report of each folder is not what is timed: to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    Run run;
    run.threads = way.cores();
    run.loadBefore = loadAverage();
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (unsigned k = 1; k <= way.processes; ++k) {
        std::vector<std::string> arguments = {
            smptool,          "batch", tree.source.string(),       destination.string(), "--to", "pdf",
            "--join-folders", "-j",    std::to_string(way.threads)};
        if (way.processes > 1) {
            arguments.push_back("--shard");
            arguments.push_back(std::to_string(k) + "/" + std::to_string(way.processes));
        }
        arguments.insert(arguments.end(), s.extra.begin(), s.extra.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) die("cannot start " + smptool);
        children.push_back(child);
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    bool failed = false;
    for (const pid_t child : children) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child) die("wait4 failed");
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        run.cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.loadAfter = loadAverage();
    posix_spawn_file_actions_destroy(&actions);
    if (failed) die("smptool batch failed (" + way.name() + ")");
    run.pages = countPages(destination, tree.folders);
    if (run.pages != s.pages)
        die("the documents hold " + std::to_string(run.pages) + " pages of " + std::to_string(s.pages));
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run(int argc, char** argv) {
    const Settings s = parseSettings(argc, argv);
    const std::string smptool = (fs::read_symlink("/proc/self/exe").parent_path() / "smptool").string();
    if (!fs::exists(smptool)) die(smptool + " is not built");

    const Tree tree = buildTree(s);
    std::printf("archive: %d pages in %d folders of %d under %s, %.1f MB of SMP\n", s.pages, tree.folders, s.perFolder,
                tree.source.c_str(), static_cast<double>(tree.bytes) / 1e6);
    for (const auto& [kind, count] : tree.mix) std::printf("  %5d  %s\n", count, kind.c_str());
    std::printf("smptool batch SRC DST --to pdf --join-folders -j N (durable outputs); %d runs of each, in turn\n\n",
                s.runs);
    // Cores busy: the child's CPU time over its wall time. Below the thread
    // count, its threads waited (for the disk, or for cores other work held).
    std::printf("%-4s %-10s %9s %10s %12s %14s %8s   %s\n", "run", "way", "seconds", "pages/s", "CPU s", "CPU ms/page",
                "busy", "load average before -> after (1, 5, 15 min)");
    std::fflush(stdout);

    // Beside each thread count above 1, as many processes of one thread:
    // what the machine gives independent work on that many cores (its
    // clock under load, shared caches, the disk), against which the
    // threads' own scaling can be told apart.
    std::vector<Way> ways;
    for (const unsigned threads : s.threads) {
        ways.push_back({threads, 1});
        if (threads > 1 && s.processes) ways.push_back({1, threads});
    }
    std::map<Way, std::vector<Run>> runs;
    for (int r = 0; r < s.runs; ++r) {
        for (const Way& way : ways) {
            const Run one = runBatch(s, tree, smptool, way);
            std::printf("%-4d %-10s %9.3f %10.1f %12.3f %14.3f %8.2f   %s -> %s\n", r + 1, way.name().c_str(),
                        one.seconds, one.pagesPerSecond(), one.cpuSeconds,
                        1000 * one.cpuSeconds / static_cast<double>(one.pages), one.cpuSeconds / one.seconds,
                        one.loadBefore.c_str(), one.loadAfter.c_str());
            std::fflush(stdout);
            runs[way].push_back(one);
        }
    }

    std::printf("\n%-10s %12s %12s %14s %12s %12s\n", "way", "pages/s", "best", "CPU ms/page", "scaling", "of goal");
    // Medians by way; the scaling is against the median at -j 1.
    struct Summary {
        double rate;
        double best;
        double cpuPerPage;
    };
    std::map<Way, Summary> summaries;
    for (const auto& [way, list] : runs) {
        std::vector<double> rate;
        std::vector<double> cpu;
        for (const Run& one : list) {
            rate.push_back(one.pagesPerSecond());
            cpu.push_back(1000 * one.cpuSeconds / static_cast<double>(one.pages));
        }
        summaries[way] = {median(rate), *std::max_element(rate.begin(), rate.end()), median(cpu)};
    }
    const auto single = summaries.find(Way{1, 1});
    for (const auto& [way, summary] : summaries) {
        char scaling[32] = "-";
        if (single != summaries.end())
            std::snprintf(scaling, sizeof scaling, "%.3f", summary.rate / (way.cores() * single->second.rate));
        std::printf("%-10s %12.1f %12.1f %14.3f %12s %12.3f\n", way.name().c_str(), summary.rate, summary.best,
                    summary.cpuPerPage, scaling, summary.rate / GOAL_PAGES_PER_SECOND);
    }
    std::printf(
        "(medians of %d runs; scaling: pages/s over N x pages/s at -j 1, goal %.1f; of goal: pages/s over %.0f)\n",
        s.runs, GOAL_SCALING, GOAL_PAGES_PER_SECOND);
    for (const auto& [way, summary] : summaries) {
        if (way.processes == 1 || !summaries.count(Way{way.processes, 1})) continue;
        const Summary& threaded = summaries[Way{way.processes, 1}];
        std::printf("-j %u over %u x -j 1: %.3f of the pages/s, %.3f of the CPU per page\n", way.processes,
                    way.processes, threaded.rate / summary.rate, threaded.cpuPerPage / summary.cpuPerPage);
    }
    std::printf("load average now: %s\n", loadAverage().c_str());

    if (!s.keep) {
        std::error_code ignored;
        fs::remove_all(s.dir, ignored);
    } else {
        std::printf("kept %s\n", s.dir.c_str());
    }
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
