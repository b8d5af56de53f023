// SPDX-License-Identifier: MIT
// Documents from SMP fax pages, timed in one run side by side:
//  - one output per page, SMP G4 -> PDF and -> TIFF G4 with the stream
//    carried over, against today's recoding batch (SMP G4 -> TIFF G4, the
//    module's load and libtiff's encoder), on one thread and on all cores;
//  - one 240-page PDF from 240 SMP G4 pages, against img2pdf on the same
//    pages as Group 4 TIFF files (img2pdf also copies their G4 strips): time
//    and file size.
// A small timing program (like batch_bench): every figure is the best of
// three runs, in files per second and as ratios.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

#include "bench/fax_archive_pages.h"
#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/batch/batch_runner.h"
#include "tools/smptool/documents/pdf_document.h"
#include "tools/smptool/documents/tiff_document.h"
#include "tools/smptool/formats/smp_stream.h"

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

constexpr int PAGES = 240;
constexpr int DISTINCT_PAGES = 12;
constexpr int RUNS = 3;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "document_bench: %s\n", what.c_str());
    std::exit(1);
}

double bestSeconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Runs job(i) for i in [0, count) on `threads` threads.
void inParallel(unsigned threads, int count, const std::function<void(int)>& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i; (i = next++) < count;) job(i);
        });
    }
    for (std::thread& worker : workers) worker.join();
}

struct Archive {
    fs::path root;
    std::vector<std::string> smpFiles;
    std::vector<std::string> tiffFiles;
    std::unique_ptr<host::FilterModule> module;
};

Archive makeArchive() {
    Archive a;
    a.root = fs::temp_directory_path() / std::string("tarn-document-bench-").append(std::to_string(::getpid()));
    fs::create_directories(a.root / "smp");
    fs::create_directories(a.root / "tiff");
    std::string error;
    a.module = host::FilterModule::load(host::defaultModulePath(), error);
    if (a.module == nullptr) die(error);
    const std::vector<host::Image> pages = faxArchivePages(DISTINCT_PAGES);
    for (int i = 0; i < PAGES; ++i) {
        const std::string stem = std::string("page").append(std::to_string(1000 + i));
        a.smpFiles.push_back((a.root / "smp" / (stem + ".smp")).string());
        a.tiffFiles.push_back((a.root / "tiff" / (stem + ".tif")).string());
        for (const auto& [path, format] : {std::pair{a.smpFiles.back(), smptool::ImageFormat::Smp},
                                           std::pair{a.tiffFiles.back(), smptool::ImageFormat::Tiff}}) {
            const smptool::FileOutcome written =
                smptool::writeImage(*a.module, path, format, {}, pages[static_cast<std::size_t>(i % DISTINCT_PAGES)]);
            if (!written.ok) die(path + ": " + written.message);
        }
    }
    return a;
}

smptool::Page carriedPage(const Archive& a, int i) {
    // As smptool reads a page for a PDF or TIFF output: proven, kept
    // without its rows.
    smptool::ReadOptions options;
    options.keepCoded = true;
    options.pixelsOnDemand = true;
    smptool::SmpPageRead read = smptool::readSmpPage(*a.module, a.smpFiles[static_cast<std::size_t>(i)], options, true);
    if (!read.outcome.ok || read.action != smptool::CarryAction::Copied) die("a page was not carried over");
    return std::move(read.page);
}

double perFileRate(const Archive& a, unsigned threads, const std::string& kind) {
    const fs::path out = a.root / std::string("out-").append(kind);
    fs::create_directories(out);
    if (kind == "batch") {
        smptool::PlanRequest request;
        request.source = (a.root / "smp").string();
        request.destination = out.string();
        request.to = smptool::ImageFormat::Tiff;
        const smptool::BatchPlan plan = smptool::planBatch(request);
        smptool::BatchOptions options;
        options.threads = threads;
        options.overwrite = true;
        // The baseline codes every page again, as the batch did before it
        // carried coded data (the batch into TIFF now carries it by default).
        options.recode = true;
        // The carried outputs below are not flushed to disk: neither is this.
        options.sync = false;
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const double seconds = bestSeconds([&] {
            if (smptool::runBatch(*a.module, plan, options, quiet).converted != PAGES) die("the batch failed");
        });
        std::fclose(quiet);
        return PAGES / seconds;
    }
    return PAGES / bestSeconds([&] {
               inParallel(threads, PAGES, [&](int i) {
                   const std::vector<smptool::Page> pages = {carriedPage(a, i)};
                   const std::string path = (out / std::to_string(i)).string();
                   const smptool::FileOutcome written = kind == "pdf"
                                                            ? smptool::writePdfDocument(path + ".pdf", pages)
                                                            : smptool::writeTiffDocument(path + ".tif", pages, {});
                   if (!written.ok) die(written.message);
               });
           });
}

void compareWithImg2pdf(const Archive& a) {
    const std::string ours = (a.root / "ours.pdf").string();
    // Pages are read (and proven whole) on every core, in order; the
    // document is written once they are all in.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double writeSeconds = 0;
    const double oursSeconds = bestSeconds([&] {
        std::vector<smptool::Page> pages(PAGES);
        inParallel(cores, PAGES, [&](int i) { pages[static_cast<std::size_t>(i)] = carriedPage(a, i); });
        const auto start = std::chrono::steady_clock::now();
        if (!smptool::writePdfDocument(ours, pages).ok) die("the document failed");
        writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    std::printf("\n%d-page PDF from %d SMP G4 pages of 1728 x 2292\n", PAGES, PAGES);
    std::printf("%-10s %10s %12s\n", "", "seconds", "bytes");
    std::printf("%-10s %10.3f %12ju   (in process; of which writing: %.3f s)\n", "smptool", oursSeconds,
                static_cast<std::uintmax_t>(fs::file_size(ours)), writeSeconds);
    if (std::system("command -v img2pdf >/dev/null 2>&1") != 0) {
        std::printf("img2pdf is not installed: no comparison\n");
        return;
    }
    const std::string theirs = (a.root / "img2pdf.pdf").string();
    const std::string list = (a.root / "tiff").string() + "/page*.tif";
    const double theirSeconds = bestSeconds([&] {
        if (std::system(("img2pdf " + list + " -o " + theirs).c_str()) != 0) die("img2pdf failed");
    });
    // img2pdf is timed as a process (its Python start-up included, and the
    // shell's): so is smptool, the same way, beside the in-process figure.
    const std::string smptool = (fs::read_symlink("/proc/self/exe").parent_path() / "smptool").string();
    const std::string oursByProcess = (a.root / "ours-process.pdf").string();
    const std::string smpList = (a.root / "smp").string() + "/page*.smp";
    const double processSeconds = bestSeconds([&] {
        if (std::system(("'" + smptool + "' convert " + smpList + " " + oursByProcess).c_str()) != 0) {
            die("smptool convert failed");
        }
    });
    const auto theirBytes = static_cast<double>(fs::file_size(theirs));
    std::printf("%-10s %10.3f %12ju   (the smptool convert process)\n", "smptool", processSeconds,
                static_cast<std::uintmax_t>(fs::file_size(oursByProcess)));
    std::printf("%-10s %10.3f %12ju   (a process)\n", "img2pdf", theirSeconds,
                static_cast<std::uintmax_t>(fs::file_size(theirs)));
    std::printf("smptool is %.1fx as fast in process, %.1fx as a process; its file is %.3f of img2pdf's size\n",
                theirSeconds / oursSeconds, theirSeconds / processSeconds,
                static_cast<double>(fs::file_size(ours)) / theirBytes);
}

}  // namespace
}  // namespace tarn::bench

int main() {
    using namespace tarn::bench;
    const Archive archive = makeArchive();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d pages of 1728 x 2292 SMP G4, one output each (files/s, best of %d)\n", PAGES, RUNS);
    std::printf("%-8s %14s %14s %14s %10s %10s\n", "threads", "batch (TIFF)", "carried PDF", "carried TIFF",
                "PDF/batch", "TIFF/batch");
    for (const unsigned threads : {1u, cores}) {
        const double batch = perFileRate(archive, threads, "batch");
        const double pdf = perFileRate(archive, threads, "pdf");
        const double tiff = perFileRate(archive, threads, "tiff");
        std::printf("%-8u %14.1f %14.1f %14.1f %10.2f %10.2f\n", threads, batch, pdf, tiff, pdf / batch, tiff / batch);
    }
    compareWithImg2pdf(archive);
    std::error_code ignored;
    std::filesystem::remove_all(archive.root, ignored);
    return 0;
}
