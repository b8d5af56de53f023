// SPDX-License-Identifier: MIT
// The filter module end to end, through the built library and the host
// runtime, against the codec alone on the same pages, in one run:
//  - fltLoad of an SMP file (open, one read, decode, every row through the
//    row sink into the host's image) against decoding the same stream;
//  - fltSave (rows fetched, coded by the fax library, written) against
//    encoding the same page;
//  - an uncompressed fltSave (one write per row) against one plain write of
//    the same bytes through the same kernel file functions, and against
//    plain writes of them row by row, as the module must write them.
// After the runs: the time ratios, and the heap a load takes at its peak
// against the data size, one bitmap and one row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "abi/toolkit_abi.h"
#include "bench/bench_images.h"
#include "bench/collecting_reporter.h"
#include "bench/counting_allocator.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/memory_loader.h"
#include "toolkit/hostlib/row_functions.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::bench {
namespace {

using codec::CcittCoding;
using host::SmpCompression;

// Each entry ties the value a save through the module takes to the value the codec takes directly.
// Both must mean the same coding, or a ratio would compare different work. The name becomes part
// of file names and benchmark names, so it must be unique.
struct Coding {
    const char* name;
    SmpCompression compression;
    CcittCoding ccitt;
};

constexpr Coding CODINGS[] = {{"G3_1D", SmpCompression::G3_1D, CcittCoding::G3_1D},
                              {"G3_2D", SmpCompression::G3_2D, CcittCoding::G3_2D},
                              {"G4", SmpCompression::G4, CcittCoding::G4}};

// The page as the host holds it: rows padded to 4 bytes, 196 dpi (fine fax).
host::Image hostImage(const Page& page) {
    // Rows are copied one by one because the two strides can differ: a row of 2480 pixels has 310
    // bytes of pixels but takes 312 in the host's image. The two padding bytes keep what blank
    // gave them.
    host::Image image = host::Image::blank(page.width, page.height);
    image.xResolution = 204;
    // BM_Encode passes the same 196 to g3KForResolution. Change the two together, or the save and
    // the encode it is compared with may code G3 2D with different K values.
    image.yResolution = 196;
    for (std::int32_t y = 0; y < page.height; ++y) std::copy(page.row(y), page.row(y) + page.stride(), image.row(y));
    return image;
}

// An index means the same page in both vectors, so they must be filled in step. The module pointer
// does not own: the owner is a local of run, and the pointer is good only until run returns.
struct Fixture {
    const host::FilterModule* module = nullptr;
    std::filesystem::path folder;
    std::vector<std::unique_ptr<Page>> pages;
    std::vector<host::Image> images;
};

Fixture fixture;

// Run writes the files under these names, and registerPage and printLoadMemory find them again by
// the same call, for example text1728x2292-G4.smp in the fixture's folder.
std::string smpPath(const Page& page, const char* coding) {
    return (fixture.folder / (page.name + "-" + coding + ".smp")).string();
}

// Returns the coded stream alone, by reading the whole file and dropping the 70-byte header. The
// file must exist and hold at least 70 bytes, since the result starts at begin() + 70, and its
// size must fit a 32-bit count.
std::vector<std::uint8_t> fileData(const std::string& path) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    const std::int32_t handle = krnDefaultOpen(path.c_str(), KRN_O_RDONLY, KRN_S_IREAD, 0);
    krnDefaultRead(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    krnDefaultClose(handle, 0);
    return {bytes.begin() + 70, bytes.end()};
}

// fltLoad with the host's own functions into an image made once.
std::int32_t load(const std::string& path, host::Image& target, bool keepRows) {
    // The bitmap and the request are locals, and the request points at the bitmap and at the
    // path's characters, so it is valid for this one call only.
    HostBitmap bitmap = host::bitmapOver(target);
    LoadRequest request{};
    request.fileName = path.c_str();
    request.target = &bitmap;
    // The second sink drops its row but answers RESULT_OK, as if it had been kept. It captures
    // nothing, which is what lets it convert to the plain function pointer the request needs.
    request.rowSink = keepRows ? host::hostRowSink
                               : [](std::intptr_t, HostBitmap*, const void*, std::int32_t, std::int32_t, std::int32_t,
                                    std::intptr_t) -> std::int32_t { return RESULT_OK; };
    request.loadFromMemory = host::hostLoadFromMemory;
    request.setRawInfoCallback = host::hostSetRawInfoCallback;
    request.getRawInfoUserValue = host::hostGetRawInfoUserValue;
    return fixture.module->fltLoad()(&request);
}

// Rates count the uncompressed page whatever the coded size, so all benchmarks of a page can be
// compared: 3,960,576 pixels count as 495,072 bytes and 3.96 Mpix an iteration. Call it after the
// timing loop, when the iteration count is final.
void pixelCounters(benchmark::State& state, const Page& page) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.pixels() / 8));
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(page.pixels()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The two names are looked up among the finished runs, so they must be spelled as they were given
// to RegisterBenchmark. A target of 0 means no limit, and the ratio is then printed without a
// verdict.
struct Ratio {
    std::string what;
    std::string measured;
    std::string reference;
    double target;  // the most the ratio measured / reference may be
};

// Only registers: the bodies run later, inside RunSpecifiedBenchmarks. They hold page and image by
// reference, so the fixture must stay as it is until then, while paths, coded data and the coding
// are locals here and are captured by copy.
void registerPage(std::size_t index, std::vector<Ratio>& ratios) {
    const Page& page = *fixture.pages[index];
    const host::Image& image = fixture.images[index];
    for (const Coding& coding : CODINGS) {
        const std::string path = smpPath(page, coding.name);
        const std::string suffix = std::string("/") + coding.name + "/" + page.name;
        // Taken from the file that BM_FltLoad opens, so both sides of the load ratio decode the
        // same stream.
        const std::vector<std::uint8_t> data = fileData(path);
        benchmark::RegisterBenchmark(("BM_Decode" + suffix).c_str(), [&page, data, coding](benchmark::State& state) {
            std::vector<std::uint8_t> rows(page.stride() * static_cast<std::size_t>(page.height));
            for (auto _ : state) {
                codec::decodeCcitt(coding.ccitt, data.data(), data.size(), page.width, page.height, rows.data(),
                                   page.stride());
                // Makes the rows count as used, so that the compiler cannot drop the decoding as
                // dead work.
                benchmark::DoNotOptimize(rows.data());
            }
            pixelCounters(state, page);
        })->UseRealTime();
        benchmark::RegisterBenchmark(("BM_FltLoad" + suffix).c_str(), [&page, &image, path](benchmark::State& state) {
            // Made before the loop, so the time of a load does not include allocating the host's
            // image.
            host::Image target = host::Image::blank(image.width, image.height);
            for (auto _ : state) {
                if (load(path, target, true) != RESULT_OK) state.SkipWithError("fltLoad failed");
            }
            pixelCounters(state, page);
        })->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Encode" + suffix).c_str(), [&page, coding](benchmark::State& state) {
            std::vector<std::uint8_t> out;
            for (auto _ : state) {
                // Clearing keeps the vector's capacity, so later passes can reuse the storage
                // instead of growing it again.
                out.clear();
                if (codec::encodeCcitt(coding.ccitt, page.bits.data(), page.stride(), page.width, page.height,
                                       codec::g3KForResolution(196), out) != codec::EncodeStatus::Ok) {
                    state.SkipWithError("encodeCcitt failed");
                }
                benchmark::DoNotOptimize(out.data());
            }
            pixelCounters(state, page);
        })->UseRealTime();
        benchmark::RegisterBenchmark(("BM_FltSave" + suffix).c_str(), [&page, &image, coding](benchmark::State& state) {
            // The prefix keeps this output apart from the files the load benchmarks read. The
            // codings share the one path, each save replacing the last.
            const std::string out = (fixture.folder / ("save-" + page.name + ".smp")).string();
            for (auto _ : state) {
                if (!host::saveSmp(*fixture.module, out, image, coding.compression).ok)
                    state.SkipWithError("fltSave failed");
            }
            pixelCounters(state, page);
        })->UseRealTime();
        // A load may take up to 1.3 times the decoding alone; saving has no limit, hence the 0 in
        // the next entry.
        ratios.push_back({"fltLoad / decode" + suffix, "BM_FltLoad" + suffix, "BM_Decode" + suffix, 1.3});
        ratios.push_back({"fltSave / encode" + suffix, "BM_FltSave" + suffix, "BM_Encode" + suffix, 0});
    }
    const std::string suffix = "/none/" + page.name;
    benchmark::RegisterBenchmark(("BM_FltSave" + suffix).c_str(), [&page, &image](benchmark::State& state) {
        const std::string out = (fixture.folder / ("raw-" + page.name + ".smp")).string();
        for (auto _ : state) {
            if (!host::saveSmp(*fixture.module, out, image, SmpCompression::None).ok)
                state.SkipWithError("fltSave failed");
        }
        pixelCounters(state, page);
    })->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PlainWrite" + suffix).c_str(), [&page](benchmark::State& state) {
        // The same bytes an uncompressed SMP file holds, in one write.
        const std::vector<std::uint8_t> bytes(70 + page.stride() * static_cast<std::size_t>(page.height), 0x5A);
        const std::string out = (fixture.folder / ("plain-" + page.name + ".bin")).string();
        for (auto _ : state) {
            // Opening and closing stay inside the timed loop because a save, which is given only a
            // path, has to do both as well.
            const std::int32_t handle = krnDefaultOpen(out.c_str(), KRN_O_RDWR | KRN_O_CREAT, KRN_S_IWRITE, 0);
            krnDefaultWrite(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
            krnDefaultClose(handle, 0);
        }
        pixelCounters(state, page);
    })->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PlainRowWrites" + suffix).c_str(), [&page](benchmark::State& state) {
        // The same bytes as the module writes them: the header, then one
        // write per row, straight to the kernel's file functions.
        const std::vector<std::uint8_t> bytes(70 + page.stride() * static_cast<std::size_t>(page.height), 0x5A);
        const std::string out = (fixture.folder / ("rows-" + page.name + ".bin")).string();
        // Holds only for widths that are a multiple of 8, as the pages here have: 1728 gives 216
        // bytes and 2480 gives 310. Any other width would lose its last pixels in the division.
        const auto rowBytes = static_cast<std::int32_t>(page.width / 8);
        for (auto _ : state) {
            const std::int32_t handle = krnDefaultOpen(out.c_str(), KRN_O_RDWR | KRN_O_CREAT, KRN_S_IWRITE, 0);
            krnDefaultWrite(handle, bytes.data(), 70, 0);
            for (std::int32_t y = 0; y < page.height; ++y) {
                // Row y starts at 70 + y * rowBytes. With 216-byte rows the last of 2292 starts at
                // 494,926 and ends at 495,142, exactly the size of the buffer.
                krnDefaultWrite(handle,
                                bytes.data() + 70 + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes),
                                rowBytes, 0);
            }
            krnDefaultClose(handle, 0);
        }
        pixelCounters(state, page);
    })->UseRealTime();
    ratios.push_back(
        {"uncompressed fltSave / plain write" + suffix, "BM_FltSave" + suffix, "BM_PlainWrite" + suffix, 2.0});
    // Has no limit: read beside the ratio above, it separates the cost of writing row by row from
    // what the module itself adds.
    ratios.push_back(
        {"uncompressed fltSave / plain row writes" + suffix, "BM_FltSave" + suffix, "BM_PlainRowWrites" + suffix, 0});
}

void printRatios(const CollectingReporter& reporter, const std::vector<Ratio>& ratios) {
    std::printf("\n%-52s %10s %10s %7s %s\n", "measured / reference", "measured", "reference", "ratio", "target");
    for (const Ratio& ratio : ratios) {
        const CollectingReporter::Time* measured = reporter.find(ratio.measured);
        const CollectingReporter::Time* reference = reporter.find(ratio.reference);
        // A benchmark left out by a filter has no time, so its ratio is skipped; a reference of
        // zero would make the division meaningless.
        if (measured == nullptr || reference == nullptr || reference->value <= 0) continue;
        // Dividing the bare values needs equal units, which holds because no registration in this
        // program sets a unit. With a target of 1.3, 2.5 over 2.0 gives 1.25 and passes, while 2.7
        // over 2.0 gives 1.35 and is over.
        const double value = measured->value / reference->value;
        std::printf("%-52s %7.3f %-2s %7.3f %-2s %7.2f %s\n", ratio.what.c_str(), measured->value,
                    measured->unit.c_str(), reference->value, reference->unit.c_str(), value,
                    ratio.target > 0 ? (value <= ratio.target ? "<= target" : "OVER TARGET") : "");
    }
}

// The heap one fltLoad takes at its peak, rows going to a sink that keeps
// none (the host's own image is the host's), against what the load must
// hold: the data, the work bitmap and one row.
void printLoadMemory() {
    std::printf("\n%-30s %12s %12s %8s\n", "peak heap of one fltLoad", "peak bytes", "data+bitmap+row", "ratio");
    for (std::size_t i = 0; i < fixture.pages.size(); ++i) {
        const Page& page = *fixture.pages[i];
        for (const Coding& coding : CODINGS) {
            const std::string path = smpPath(page, coding.name);
            host::Image target = host::Image::blank(page.width, page.height);
            load(path, target, false);  // warm: thread state and decoder tables exist
            // Taken after the target image and the warm load, so that neither counts towards the
            // peak. The peak must be reset after this and before the measured load, or an earlier
            // high point would be reported.
            const std::int64_t baseline = heapInUse();
            resetPeak();
            load(path, target, false);
            const std::int64_t peak = heapPeak() - baseline;
            const std::int64_t bytesPerLine = host::Image::paddedBytesPerLine(page.width);
            // The stream without its header, a bitmap of padded rows and one row more. For 2480 x
            // 3504 the bitmap is 312 * 3504 = 1,093,248 bytes and the row 312. A ratio near 1
            // means the load took little else.
            const auto expected = static_cast<std::int64_t>(std::filesystem::file_size(path) - 70) +
                                  bytesPerLine * page.height + bytesPerLine;
            std::printf("%-30s %12lld %12lld %8.3f\n", (std::string(coding.name) + "/" + page.name).c_str(),
                        static_cast<long long>(peak), static_cast<long long>(expected),
                        static_cast<double>(peak) / static_cast<double>(expected));
        }
    }
}

int run(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left for the next check is an
    // unknown argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string error;
    // This local owns the module and must outlive the benchmarks and printLoadMemory, which all
    // reach it through the fixture's plain pointer.
    const auto module = host::FilterModule::load(host::defaultModulePath(), error);
    if (module == nullptr) {
        std::fprintf(stderr, "module_bench: %s\n", error.c_str());
        return 1;
    }
    fixture.module = module.get();
    // The process id keeps two runs at the same time out of each other's files.
    fixture.folder = std::filesystem::temp_directory_path() / ("tarnsmp-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(fixture.folder);

    fixture.pages.push_back(std::make_unique<Page>(makeTextPage("text1728x2292", 1728, 2292, 1.0, 0x7A41u)));
    fixture.pages.push_back(std::make_unique<Page>(makeTextPage("textA4x300dpi", 2480, 3504, 1.5, 0xA4u)));
    fixture.pages.push_back(std::make_unique<Page>(makeHalftonePage("dithered1728x2292", 1728, 2292, 0x4854u)));
    for (const auto& page : fixture.pages) {
        fixture.images.push_back(hostImage(*page));
        for (const Coding& coding : CODINGS) {
            // These files are the input of the decode, load and memory measurements, so a failed
            // save ends the program before anything is registered.
            if (!host::saveSmp(*module, smpPath(*page, coding.name), fixture.images.back(), coding.compression).ok) {
                std::fprintf(stderr, "module_bench: cannot save %s\n", smpPath(*page, coding.name).c_str());
                return 1;
            }
        }
    }
    std::vector<Ratio> ratios;
    // A loop of its own, after all images are in place: registerPage keeps references into the
    // images vector, and a later push_back could move its elements and leave them dangling.
    for (std::size_t i = 0; i < fixture.pages.size(); ++i) registerPage(i, ratios);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, ratios);
    // Loads the saved files again, so it has to come before the folder is removed.
    printLoadMemory();
    benchmark::Shutdown();
    std::filesystem::remove_all(fixture.folder);
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
