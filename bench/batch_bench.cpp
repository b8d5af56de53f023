// SPDX-License-Identifier: MIT
// `smptool batch` over a folder of generated fax pages: files per second on
// 1, 2, 4, ... worker threads up to the cores present, and the speed-up
// over one thread, with outputs flushed to disk (the default) and without
// (--no-sync), side by side. Each run converts every page SMP (G4) -> TIFF
// (G4) through the built module, the host runtime and libtiff, with the same
// batch code the tool runs, into a fresh destination folder, as a first run
// over an archive does: output files written, flushed and put in place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "bench/collecting_reporter.h"
#include "bench/fax_archive_pages.h"
#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/batch/batch_runner.h"

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

// Measures how batch conversion speeds up with more threads. archive() builds the source tree, the
// module and the plan once, and batchToTiff runs that plan again and again for each pair of
// arguments from threadCounts. The reporter in main keeps the times, and printScaling finds them
// by benchmark name, so timeOf has to spell names just as the registration produces them. main
// deletes the tree last, after the table is printed.
constexpr int PAGES = 240;
constexpr int DISTINCT_PAGES = 12;

struct Archive {
    fs::path root;
    fs::path source;
    std::unique_ptr<host::FilterModule> module;
    smptool::BatchPlan plan;
};

// The local static runs the lambda on the first call, and later calls return the same object. It
// is left undeleted, so no destructor runs at exit. A module that does not load or a page that
// cannot be written ends the program with status 1.
Archive& archive() {
    static Archive* made = [] {
        auto* a = new Archive;
        // The process id keeps two runs at the same time out of each other's folders.
        a->root = fs::temp_directory_path() / ("tarn-batch-bench-" + std::to_string(::getpid()));
        a->source = a->root / "archive";
        std::string error;
        a->module = host::FilterModule::load(host::defaultModulePath(), error);
        if (a->module == nullptr) {
            std::fprintf(stderr, "batch_bench: %s\n", error.c_str());
            std::exit(1);
        }
        // A dozen different fax pages, each saved under 20 names in 12 folders.
        const std::vector<host::Image> pages = faxArchivePages(DISTINCT_PAGES);
        for (int i = 0; i < PAGES; ++i) {
            // Folder and pixels both follow i modulo 12: page 13 goes to box1 with the pixels of
            // pages[1], as do pages 1 and 25.
            const fs::path file = a->source / ("box" + std::to_string(i % 12)) / ("page" + std::to_string(i) + ".smp");
            fs::create_directories(file.parent_path());
            const smptool::FileOutcome written = smptool::writeImage(
                *a->module, file.string(), smptool::ImageFormat::Smp, {}, pages[i % DISTINCT_PAGES]);
            if (!written.ok) {
                std::fprintf(stderr, "batch_bench: %s: %s\n", file.c_str(), written.message.c_str());
                std::exit(1);
            }
        }
        smptool::PlanRequest request;
        request.source = a->source.string();
        request.destination = (a->root / "converted").string();
        request.to = smptool::ImageFormat::Tiff;
        a->plan = smptool::planBatch(request);
        return a;
    }();
    return *made;
}

void batchToTiff(benchmark::State& state) {
    Archive& a = archive();
    smptool::BatchOptions options;
    options.to = smptool::ImageFormat::Tiff;
    options.threads = static_cast<unsigned>(state.range(0));
    options.sync = state.range(1) != 0;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    std::size_t files = 0;
    for (auto _ : state) {
        // Clearing the last iteration's output is kept out of the measured time, and each
        // iteration starts without a destination folder.
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(a.plan.destination, ignored);
        state.ResumeTiming();
        const smptool::BatchSummary summary = smptool::runBatch(*a.module, a.plan, options, quiet);
        // Fewer conversions than planned items also counts as a failure, since a run that did less
        // work would show too high a rate. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (!summary.failures.empty() || summary.converted != a.plan.items.size()) {
            state.SkipWithError("a page failed to convert");
            break;
        }
        files += summary.converted;
    }
    std::fclose(quiet);
    // kIsRate divides the total by the elapsed time: three iterations of 240 files make 720, which
    // over 6 s is 120 files/s.
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void threadCounts(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"threads", "sync"});
    // hardware_concurrency() may return 0 when the count is unknown, so at least 1 is used.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int sync : {1, 0}) {
        // Powers of two below the core count, then the core count itself: 6 cores give 1, 2, 4, 6,
        // and 1 core gives 1 alone.
        for (int threads = 1; threads < cores; threads *= 2) bench->Args({threads, sync});
        bench->Args({cores, sync});
    }
}

// Wall time is what counts here, as the work is spread over worker threads. The fixed iteration
// count and the real-time setting both become part of the benchmark's name, which timeOf repeats.
BENCHMARK(batchToTiff)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const CollectingReporter::Time* timeOf(const CollectingReporter& reporter, int threads, int sync) {
    return reporter.find("batchToTiff/threads:" + std::to_string(threads) + "/sync:" + std::to_string(sync) +
                         "/iterations:3/real_time");
}

void printScaling(const CollectingReporter& reporter) {
    const CollectingReporter::Time* one = timeOf(reporter, 1, 1);
    if (one == nullptr) return;
    std::printf("\n%d pages of 1728 x 2292, SMP G4 -> TIFF G4, into a fresh folder tree\n", PAGES);
    std::printf("%-8s %12s %10s %12s %16s %14s\n", "threads", "files/s", "speed-up", "per thread", "--no-sync files/s",
                "sync / no-sync");
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Walks the same thread counts as threadCounts: with 6 cores, 4 is followed by 6 because 8 is
    // not below 6, and the loop then stops.
    for (int threads = 1;; threads = threads * 2 < cores ? threads * 2 : cores) {
        const CollectingReporter::Time* synced = timeOf(reporter, threads, 1);
        const CollectingReporter::Time* unsynced = timeOf(reporter, threads, 0);
        if (synced != nullptr && unsynced != nullptr) {
            // Times are milliseconds per iteration. If one thread takes 8000 and four take 2000,
            // the speed-up is 4.00, 1.00 per thread, at 240 / 2 = 120 files/s. An unsynced time of
            // 1500 gives 0.75 in the last column.
            const double speedUp = one->value / synced->value;
            std::printf("%-8d %12.1f %10.2f %12.2f %16.1f %14.2f\n", threads, PAGES / (synced->value / 1000.0), speedUp,
                        speedUp / threads, PAGES / (unsynced->value / 1000.0), unsynced->value / synced->value);
        }
        if (threads == cores) break;
    }
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tarn::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    tarn::bench::printScaling(reporter);
    std::error_code ignored;
    std::filesystem::remove_all(tarn::bench::archive().root, ignored);
    return 0;
}
