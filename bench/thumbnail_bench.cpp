// SPDX-License-Identifier: MIT
// A file manager's thumbnail of a page, five ways in one run, on the same
// page's Group 4 data:
//  - scaled: decodeScaledCcitt, the picture summed from each row's changing
//    elements, never a row drawn (what smptool thumbnail decodes with);
//  - file: smptool's whole read of a thumbnail from the SMP file on disk
//    (identified by the module, checked against the load policy, mapped,
//    decoded scaled), as a file manager's call costs it, less the process;
//  - decode: our full decodeCcitt into rows, the page of pixels alone;
//  - decode+scale: the full decode, then the same area average over those
//    rows (what shrinking after decoding costs);
//  - libtiff: libtiff's decode of the same strip into rows, for scale.
// Before any timing, the scaled picture is checked to be the one the rows
// give. The thumbnail is 256 pixels on its longest side. After the runs a
// table gives each way's time and its ratio over the scaled decode's (above
// 1: the scaled decode is faster). Timing as in transcode_bench
// (interleaved_timing.h): the ways take turns on one CPU.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/bench_setup.h"
#include "bench/collecting_reporter.h"
#include "bench/interleaved_timing.h"
#include "bench/libtiff_codec.h"
#include "module/smp_format.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/scaled_decode.h"
#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/formats/smp_thumbnail.h"

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;
using codec::CcittCoding;

constexpr std::int32_t THUMBNAIL_SIZE = 256;
constexpr std::int32_t DPI = 300;

struct Case {
    const Page* page;
    std::vector<std::uint8_t> g4;
    std::vector<std::uint8_t> tiff;  // a TIFF whose strip is g4
    std::string smpPath;
    smptool::PictureSize size;
};

// The SMP file of a G4 page, its header written out here field by field.
std::vector<std::uint8_t> smpFile(const Page& page, const std::vector<std::uint8_t>& g4) {
    // The whole file at once, the stream copied in after the header (g++ 12
    // at -O3 reports a false overflow on vector::insert here).
    std::vector<std::uint8_t> file(static_cast<std::size_t>(SMP_HEADER_SIZE) + g4.size(), 0);
    auto put16 = [&](std::size_t at, std::int32_t value) {
        file[at] = static_cast<std::uint8_t>(value & 0xFF);
        file[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    const char signature[] = "Xionics F";
    for (std::size_t i = 0; i < 9; ++i) file[2 + i] = static_cast<std::uint8_t>(signature[i]);
    file[11] = 0x1B;
    file[12] = 0x7F;
    put16(14, 27);
    put16(16, 27);
    put16(18, 1);
    put16(20, 1);
    put16(SMP_OFFSET_COMPRESSION, SMP_CCITT_G4);
    put16(SMP_OFFSET_BYTES_PER_LINE, page.width / 8);
    put16(SMP_OFFSET_LINES, page.height);
    for (std::size_t i = 35; i < 39; ++i) file[i] = 0xFF;
    put16(43, 27);
    file[45] = 0x19;
    put16(46, 2);
    put16(SMP_OFFSET_X_RESOLUTION, DPI);
    file[50] = 0x1A;
    put16(51, 2);
    put16(SMP_OFFSET_Y_RESOLUTION, DPI);
    file[55] = 0x1B;
    put16(56, 1);
    file[58] = 0x30;
    file[59] = 0x1D;
    put16(60, 1);
    file[63] = 0x1E;
    put16(64, 4);
    std::copy(g4.begin(), g4.end(), file.begin() + SMP_HEADER_SIZE);
    return file;
}

std::unique_ptr<Case> prepare(const Page& page, const fs::path& folder, const host::FilterModule& module) {
    auto c = std::make_unique<Case>();
    c->page = &page;
    if (codec::encodeCcitt(CcittCoding::G4, page.bits.data(), page.stride(), page.width, page.height, 1, c->g4) !=
        codec::EncodeStatus::Ok) {
        std::fprintf(stderr, "error: %s: our encoder failed\n", page.name.c_str());
        return nullptr;
    }
    c->tiff = makeTiffWithRawStrip(Method::G4, page.width, page.height, c->g4);
    c->smpPath = (folder / (page.name + ".smp")).string();
    const std::vector<std::uint8_t> file = smpFile(page, c->g4);
    std::ofstream(c->smpPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    c->size = smptool::thumbnailSize(page.width, page.height, DPI, DPI, THUMBNAIL_SIZE);

    // The scaled picture, from the data and from the file, is the one the rows give.
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(c->size.width) * c->size.height);
    std::vector<std::uint8_t> fromRows(scaled.size());
    const bool same = codec::decodeScaledCcitt(CcittCoding::G4, c->g4.data(), c->g4.size(), page.width, page.height,
                                               {c->size.width, c->size.height, scaled.data()})
                              .status == codec::DecodeStatus::Ok &&
                      codec::scaleRows(page.bits.data(), page.bits.size(), page.width, page.height,
                                       {c->size.width, c->size.height, fromRows.data()})
                              .status == codec::DecodeStatus::Ok &&
                      scaled == fromRows;
    const smptool::ThumbnailRead read =
        smptool::readSmpThumbnail(module, c->smpPath, host::DEFAULT_MAX_PIXELS, THUMBNAIL_SIZE);
    if (!same || !read.outcome.ok || read.picture.grey != scaled) {
        std::fprintf(stderr, "error: %s: the scaled picture is not the rows' (%s)\n", page.name.c_str(),
                     read.outcome.message.c_str());
        return nullptr;
    }
    return c;
}

Way scaledWay(const Case* c) {
    auto grey = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(c->size.width) * c->size.height);
    return [c, grey] {
        const codec::DecodeResult result =
            codec::decodeScaledCcitt(CcittCoding::G4, c->g4.data(), c->g4.size(), c->page->width, c->page->height,
                                     {c->size.width, c->size.height, grey->data()});
        benchmark::DoNotOptimize(grey->data());
        benchmark::ClobberMemory();
        return result.status == codec::DecodeStatus::Ok;
    };
}

Way fileWay(const Case* c, const host::FilterModule* module) {
    return [c, module] {
        const smptool::ThumbnailRead read =
            smptool::readSmpThumbnail(*module, c->smpPath, host::DEFAULT_MAX_PIXELS, THUMBNAIL_SIZE);
        benchmark::DoNotOptimize(read.picture.grey.data());
        return read.outcome.ok;
    };
}

Way decodeWay(const Case* c, bool scale) {
    auto rows = std::make_shared<std::vector<std::uint8_t>>(c->page->bits.size());
    auto grey = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(c->size.width) * c->size.height);
    return [c, rows, grey, scale] {
        bool ok = codec::decodeCcitt(CcittCoding::G4, c->g4.data(), c->g4.size(), c->page->width, c->page->height,
                                     rows->data(), c->page->stride())
                      .status == codec::DecodeStatus::Ok;
        if (scale) {
            ok = ok && codec::scaleRows(rows->data(), rows->size(), c->page->width, c->page->height,
                                        {c->size.width, c->size.height, grey->data()})
                               .status == codec::DecodeStatus::Ok;
        }
        benchmark::DoNotOptimize(grey->data());
        benchmark::ClobberMemory();
        return ok;
    };
}

Way libtiffWay(const Case* c) {
    auto decoder = std::make_shared<LibtiffDecoder>(c->tiff);
    auto rows = std::make_shared<std::vector<std::uint8_t>>(c->page->bits.size());
    return [decoder, rows] {
        const bool ok = decoder->ok() && decoder->decode(rows->data(), rows->size());
        benchmark::ClobberMemory();
        return ok;
    };
}

std::string registerCase(const Case* c, const host::FilterModule* module) {
    const std::string name = std::string("BM_Thumbnail/").append(c->page->name);
    registerInterleaved(name, {"scaled", "file", "decode", "decode_scale", "libtiff"}, [c, module] {
        return std::vector<Way>{scaledWay(c), fileWay(c, module), decodeWay(c, false), decodeWay(c, true),
                                libtiffWay(c)};
    });
    return name;
}

void printSummary(const std::vector<std::unique_ptr<Case>>& cases, const std::vector<std::string>& names) {
    std::printf(
        "\nthumbnail (%d pixels on the longest side) of a G4 page: each way's time a call and its ratio over the "
        "scaled decode's (the quietest quarter's medians; above 1: the scaled decode is faster)\n",
        THUMBNAIL_SIZE);
    std::printf("%-22s %9s %11s %17s %17s %17s %17s\n", "page", "picture", "scaled", "file (smptool)", "decode",
                "decode+scale", "libtiff decode");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LineFigures f = lineFigures(names[i]);
        if (f.repetitions == 0 || f.seconds.size() != 5) continue;
        const std::string picture = std::to_string(cases[i]->size.width) + "x" + std::to_string(cases[i]->size.height);
        std::printf("%-22s %9s %8.3f ms", cases[i]->page->name.c_str(), picture.c_str(), 1e3 * f.seconds[0]);
        for (std::size_t w = 1; w < 5; ++w) std::printf(" %8.3f ms %5.2fx", 1e3 * f.seconds[w], f.ratios[w]);
        std::printf("\n");
    }
}

int run(int argc, char** argv) {
    BenchmarkRun benchmarkRun;
    if (!benchmarkRun.begin(argc, argv, 12, 0.5)) return 1;
    installLibtiffHandlers();
    std::string error;
    const auto module = host::FilterModule::load(host::defaultModulePath(), error);
    if (module == nullptr) {
        std::fprintf(stderr, "error: cannot load the module: %s\n", error.c_str());
        return 1;
    }
    const fs::path folder = fs::temp_directory_path() / ("tarn-thumbnail-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Remove {
        fs::path folder;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{folder};

    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<Page>(makeTextPage("textA4x300dpi", 2480, 3508, 1.5, 0xA4u)));
    pages.push_back(std::make_unique<Page>(makeTextPage("text1728x2292", 1728, 2292, 1.0, 0x7A41u)));
    pages.push_back(std::make_unique<Page>(makeHalftonePage("dithered1728x2292", 1728, 2292, 0x4854u)));
    std::vector<std::unique_ptr<Case>> cases;
    std::vector<std::string> names;
    for (const auto& page : pages) {
        std::unique_ptr<Case> c = prepare(*page, folder, *module);
        if (c == nullptr) return 1;
        names.push_back(registerCase(c.get(), module.get()));
        cases.push_back(std::move(c));
    }
    std::printf("every scaled picture is the area average of its page's rows, from the data and from the file\n\n");
    std::fflush(stdout);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(cases, names);
    benchmarkRun.end();
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
