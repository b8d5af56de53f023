// SPDX-License-Identifier: MIT
// Our CCITT and PackBits codecs side by side with libtiff's, on the same
// pages and the same coded bytes, in one run. After the runs a table gives,
// for each coding, page and direction, libtiff's time over ours (above 1:
// ours is faster).
//
// Fairness:
//  - decoding: both decoders read the same stream, the one our encoder makes;
//    libtiff reads it as the single strip of an in-memory TIFF opened once
//    outside the timed loop (TIFFReadEncodedStrip per iteration);
//  - encoding: libtiff writes the whole page as one strip of an in-memory TIFF
//    opened and tagged once outside the timed loop (TIFFWriteEncodedStrip per
//    iteration, which includes its copy of the coded strip into the memory
//    file); ours appends to a vector that keeps its capacity;
//  - before any timing, every stream is checked to decode to the page's
//    pixels with both decoders (ours and libtiff's, each on both encoders'
//    streams), and our proof to carry it; a difference stops the program
//    with an error.
// Proving a stream carriable (proveCcitt, which decodes changes and never
// pixels) is timed beside our decode of the same stream; a second table
// gives the decode's time over the proof's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_images.h"
#include "bench/collecting_reporter.h"
#include "bench/libtiff_codec.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_prove.h"
#include "toolkit/codec/packbits.h"

namespace tarn::bench {
namespace {

using codec::CcittCoding;

// K of our 2D coder: the value libtiff takes for the pages' 196 dpi.
constexpr std::int32_t G3_K = 4;

CcittCoding codingOf(Method method) {
    switch (method) {
        case Method::G3_1D: return CcittCoding::G3_1D;
        case Method::G3_2D: return CcittCoding::G3_2D;
        default: return CcittCoding::G4;
    }
}

// One coding of one page, with everything the timed loops need made ahead.
struct Case {
    Method method;
    const Page* page;
    std::vector<std::uint8_t> tarnStream;  // our encoder's stream
    std::vector<std::uint8_t> tiffOfTarn;  // a TIFF whose strip is tarnStream
    std::size_t libtiffStreamSize = 0;     // libtiff's own stream, in bytes
};

bool tarnEncode(Method method, const Page& page, std::vector<std::uint8_t>& out) {
    if (method == Method::PackBits) {
        return codec::encodePackBits(page.bits.data(), page.stride(), page.width, page.height, out) ==
               codec::EncodeStatus::Ok;
    }
    return codec::encodeCcitt(codingOf(method), page.bits.data(), page.stride(), page.width, page.height, G3_K, out) ==
           codec::EncodeStatus::Ok;
}

bool tarnDecode(Method method, const Page& page, const std::vector<std::uint8_t>& stream, std::uint8_t* rows) {
    const codec::DecodeResult result =
        method == Method::PackBits
            ? codec::decodePackBits(stream.data(), stream.size(), page.width, page.height, rows, page.stride())
            : codec::decodeCcitt(codingOf(method), stream.data(), stream.size(), page.width, page.height, rows,
                                 page.stride());
    return result.status == codec::DecodeStatus::Ok && result.rowsDecoded == page.height;
}

// What each coding is proved for: G4 into PDF, G3 into TIFF (the targets
// with the most to check).
codec::CarryTarget proofTarget(Method method) {
    return method == Method::G4 ? codec::CarryTarget::Pdf : codec::CarryTarget::Tiff;
}

bool tarnProve(Method method, const Page& page, const std::vector<std::uint8_t>& stream) {
    return codec::proveCcitt(codingOf(method), stream.data(), stream.size(), page.width, page.height,
                             proofTarget(method))
        .carriable;
}

// Compares decoded rows with the page; on a difference says where.
bool samePixels(const Page& page, const std::vector<std::uint8_t>& rows, const char* what) {
    if (rows.size() != page.bits.size()) {
        std::fprintf(stderr, "error: %s: %zu bytes decoded, %zu expected\n", what, rows.size(), page.bits.size());
        return false;
    }
    for (std::int32_t y = 0; y < page.height; ++y) {
        if (std::memcmp(rows.data() + static_cast<std::size_t>(y) * page.stride(), page.row(y), page.stride()) != 0) {
            std::fprintf(stderr, "error: %s: row %d differs from the page\n", what, static_cast<int>(y));
            return false;
        }
    }
    return true;
}

// Makes the streams of a case and checks that all four encoder/decoder
// pairings give the page back.
std::unique_ptr<Case> prepare(Method method, const Page& page) {
    auto c = std::make_unique<Case>();
    c->method = method;
    c->page = &page;
    const std::string label = std::string(methodName(method)) + "/" + page.name;
    std::vector<std::uint8_t> rows(page.bits.size());

    if (!tarnEncode(method, page, c->tarnStream)) {
        std::fprintf(stderr, "error: %s: our encoder failed\n", label.c_str());
        return nullptr;
    }
    if (!tarnDecode(method, page, c->tarnStream, rows.data()) ||
        !samePixels(page, rows, (label + ": our stream, our decoder").c_str())) {
        return nullptr;
    }

    if (method != Method::PackBits && !tarnProve(method, page, c->tarnStream)) {
        std::fprintf(stderr, "error: %s: our proof does not carry our stream\n", label.c_str());
        return nullptr;
    }

    c->tiffOfTarn = makeTiffWithRawStrip(method, page.width, page.height, c->tarnStream);
    {
        LibtiffDecoder decoder(c->tiffOfTarn);
        std::fill(rows.begin(), rows.end(), std::uint8_t{0x55});
        if (!decoder.ok() || decoder.stripSize() != rows.size() || !decoder.decode(rows.data(), rows.size()) ||
            !samePixels(page, rows, (label + ": our stream, libtiff's decoder").c_str())) {
            std::fprintf(stderr, "error: %s: libtiff does not decode our stream to the page\n", label.c_str());
            return nullptr;
        }
    }

    LibtiffEncoder encoder(method, page.width, page.height);
    if (!encoder.ok() || !encoder.encode(page.bits.data(), page.bits.size())) {
        std::fprintf(stderr, "error: %s: libtiff's encoder failed\n", label.c_str());
        return nullptr;
    }
    LibtiffDecoder libtiffFile(encoder.finish());
    const std::vector<std::uint8_t> libtiffStream =
        libtiffFile.ok() ? libtiffFile.rawStrip() : std::vector<std::uint8_t>{};
    c->libtiffStreamSize = libtiffStream.size();
    std::fill(rows.begin(), rows.end(), std::uint8_t{0x55});
    if (libtiffStream.empty() || !libtiffFile.decode(rows.data(), rows.size()) ||
        !samePixels(page, rows, (label + ": libtiff's stream, libtiff's decoder").c_str())) {
        std::fprintf(stderr, "error: %s: libtiff does not decode its own stream to the page\n", label.c_str());
        return nullptr;
    }
    std::fill(rows.begin(), rows.end(), std::uint8_t{0x55});
    if (!tarnDecode(method, page, libtiffStream, rows.data()) ||
        !samePixels(page, rows, (label + ": libtiff's stream, our decoder").c_str())) {
        std::fprintf(stderr, "error: %s: our decoder does not decode libtiff's stream to the page\n", label.c_str());
        return nullptr;
    }
    return c;
}

void setCounters(benchmark::State& state, const Case& c, std::size_t codedBytes) {
    const auto pixels = static_cast<std::int64_t>(c.page->pixels());
    state.SetBytesProcessed(state.iterations() * (pixels / 8));
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["coded_KiB"] = benchmark::Counter(static_cast<double>(codedBytes) / 1024.0);
}

// The timed bodies are named functions so that profilers can pick them out.
void tarnDecodeLoop(benchmark::State& state, const Case* c) {
    std::vector<std::uint8_t> rows(c->page->bits.size());
    for (auto _ : state) {
        if (!tarnDecode(c->method, *c->page, c->tarnStream, rows.data())) {
            state.SkipWithError("our decoder failed");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->tarnStream.size());
}

void tarnProveLoop(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        if (!tarnProve(c->method, *c->page, c->tarnStream)) {
            state.SkipWithError("our proof failed");
            break;
        }
    }
    setCounters(state, *c, c->tarnStream.size());
}

void libtiffDecodeLoop(benchmark::State& state, const Case* c) {
    LibtiffDecoder decoder(c->tiffOfTarn);
    std::vector<std::uint8_t> rows(c->page->bits.size());
    if (!decoder.ok()) {
        state.SkipWithError("libtiff could not open the TIFF");
    }
    for (auto _ : state) {
        if (!decoder.decode(rows.data(), rows.size())) {
            state.SkipWithError("libtiff's decoder failed");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->tarnStream.size());
}

void tarnEncodeLoop(benchmark::State& state, const Case* c) {
    std::vector<std::uint8_t> out;
    out.reserve(c->tarnStream.size());
    for (auto _ : state) {
        out.clear();
        if (!tarnEncode(c->method, *c->page, out)) {
            state.SkipWithError("our encoder failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, out.size());
}

void libtiffEncodeLoop(benchmark::State& state, const Case* c) {
    LibtiffEncoder encoder(c->method, c->page->width, c->page->height);
    if (!encoder.ok()) {
        state.SkipWithError("libtiff could not open the TIFF");
    }
    for (auto _ : state) {
        if (!encoder.encode(c->page->bits.data(), c->page->bits.size())) {
            state.SkipWithError("libtiff's encoder failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->libtiffStreamSize);
}

// A row of the summary: the two benchmarks that measure the same work.
struct Pair {
    std::string coding;
    std::string page;
    std::string direction;
    std::string tarnName;
    std::string libtiffName;
};

void registerCase(const Case* c, std::vector<Pair>& pairs, std::vector<Pair>& proofs) {
    const bool packBits = c->method == Method::PackBits;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string suffix;
    if (!packBits) {
        suffix.append("/").append(methodName(c->method));
    }
    suffix.append("/").append(c->page->name);
    const std::string decode = packBits ? "PackBitsDecode" : "Decode";
    const std::string encode = packBits ? "PackBitsEncode" : "Encode";
    struct Entry {
        std::string name;
        void (*loop)(benchmark::State&, const Case*);
    };
    const Entry entries[] = {
        {"BM_Tarn" + decode + suffix, tarnDecodeLoop},
        {"BM_Libtiff" + decode + suffix, libtiffDecodeLoop},
        {"BM_Tarn" + encode + suffix, tarnEncodeLoop},
        {"BM_Libtiff" + encode + suffix, libtiffEncodeLoop},
    };
    for (const Entry& entry : entries) {
        benchmark::RegisterBenchmark(entry.name.c_str(), entry.loop, c)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    pairs.push_back({methodName(c->method), c->page->name, "decode", entries[0].name, entries[1].name});
    pairs.push_back({methodName(c->method), c->page->name, "encode", entries[2].name, entries[3].name});
    if (packBits) return;
    const std::string prove = "BM_TarnProve" + suffix;
    benchmark::RegisterBenchmark(prove.c_str(), tarnProveLoop, c)->Unit(benchmark::kMillisecond)->UseRealTime();
    proofs.push_back({methodName(c->method), c->page->name, "prove", prove, entries[0].name});
}

// `title` heads the table, `first` and `second` name its time columns; the
// ratio is the second's time over the first's.
void printSummary(const CollectingReporter& reporter, const std::vector<Pair>& pairs, const char* title,
                  const char* first, const char* second) {
    std::printf("\n%s\n", title);
    std::printf("%-9s %-18s %-7s %12s %12s %8s\n", "coding", "page", "dir", first, second, "ratio");
    for (const Pair& pair : pairs) {
        const CollectingReporter::Time* tarn = reporter.find(pair.tarnName);
        const CollectingReporter::Time* libtiff = reporter.find(pair.libtiffName);
        if (tarn == nullptr || libtiff == nullptr || tarn->value <= 0) {
            continue;  // filtered out, or failed
        }
        std::printf("%-9s %-18s %-7s %9.3f %-2s %9.3f %-2s %8.2f%s\n", pair.coding.c_str(), pair.page.c_str(),
                    pair.direction.c_str(), tarn->value, tarn->unit.c_str(), libtiff->value, libtiff->unit.c_str(),
                    libtiff->value / tarn->value, tarn->median && libtiff->median ? " (medians)" : "");
    }
}

int run(int argc, char** argv) {
    // By default every benchmark runs five times, in random interleaving, and
    // only the medians are reported: a busy neighbour then slows all lines
    // alike rather than a few, and two runs agree. Flags given on the command
    // line come after these and win.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    argc = count;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    installLibtiffHandlers();

    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<Page>(makeTextPage("text1728x2292", 1728, 2292, 1.0, 0x7A41u)));
    pages.push_back(std::make_unique<Page>(makeHalftonePage("dithered1728x2292", 1728, 2292, 0x4854u)));
    pages.push_back(std::make_unique<Page>(makeTextPage("textA4x300dpi", 2480, 3504, 1.5, 0xA4u)));
    pages.push_back(std::make_unique<Page>(makeAlternatingRowsPage("alternating65536x16", 65536, 16)));

    std::vector<std::unique_ptr<Case>> cases;
    std::vector<Pair> pairs;
    std::vector<Pair> proofs;
    std::printf("%-9s %-18s %6s %14s %14s\n", "coding", "page", "black", "tarn bytes", "libtiff bytes");
    for (const Method method : {Method::G3_1D, Method::G3_2D, Method::G4, Method::PackBits}) {
        for (const auto& page : pages) {
            std::unique_ptr<Case> c = prepare(method, *page);
            if (c == nullptr) {
                std::fprintf(stderr, "error: the codecs disagree on %s/%s; nothing is timed\n", methodName(method),
                             page->name.c_str());
                return 1;
            }
            std::printf("%-9s %-18s %5.1f%% %14zu %14zu\n", methodName(method), page->name.c_str(),
                        100.0 * page->blackFraction(), c->tarnStream.size(), c->libtiffStreamSize);
            registerCase(c.get(), pairs, proofs);
            cases.push_back(std::move(c));
        }
    }
    std::printf("all streams decode to their pages with both decoders\n\n");
    std::fflush(stdout);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, pairs, "libtiff time / TarnSmp time (real time; above 1: ours is faster)", "tarn",
                 "libtiff");
    printSummary(reporter, proofs, "decode time / proof time, both ours (real time; above 1: the proof is cheaper)",
                 "prove", "decode");
    benchmark::Shutdown();
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
