// SPDX-License-Identifier: MIT
// Recoding a page as Group 4, three ways in one run, on the same coded bytes:
//  - transcodeToG4: the rows' changing elements straight into the G4 coder;
//  - our decodeCcitt into rows, then encodeCcitt as G4 (what recoding costs
//    without it);
//  - measureCcitt alone: the proof that a stream is whole, which a page
//    carried as it is costs, and which the transcoder gives as well;
//  - libtiff's decoder into rows, then its G4 encoder (TIFFReadEncodedStrip
//    and TIFFWriteEncodedStrip on in-memory TIFFs opened outside the loop).
// Before any timing, every transcoded stream is checked to be the same bytes
// as our decode and encode give. After the runs a table gives each way's
// time over the transcoder's (above 1: the transcoder is faster).
//
// Repetitions: each line runs 7 times and its median is taken; pass
// --benchmark_enable_random_interleaving=true to run the repetitions of all
// lines in turn, so that a change in the machine's load falls on all alike.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_images.h"
#include "bench/collecting_reporter.h"
#include "bench/libtiff_codec.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/codec/ccitt_transcode.h"

namespace tarn::bench {
namespace {

using codec::CcittCoding;

constexpr int REPETITIONS = 7;

// K of the 2D source: the value for the pages' 196 dpi (and 300 dpi).
constexpr std::int32_t G3_K = 4;

struct Case {
    Method method;
    CcittCoding coding;
    const Page* page;
    std::vector<std::uint8_t> source;      // the page in `coding`, our encoder's
    std::vector<std::uint8_t> tiffSource;  // a TIFF whose strip is `source`
    std::vector<std::uint8_t> g4;          // the page in G4
};

std::string label(const Case& c) { return std::string(methodName(c.method)).append("/").append(c.page->name); }

std::unique_ptr<Case> prepare(Method method, CcittCoding coding, const Page& page) {
    auto c = std::make_unique<Case>(Case{method, coding, &page, {}, {}, {}});
    if (codec::encodeCcitt(coding, page.bits.data(), page.stride(), page.width, page.height, G3_K, c->source) !=
            codec::EncodeStatus::Ok ||
        codec::encodeCcitt(CcittCoding::G4, page.bits.data(), page.stride(), page.width, page.height, 1, c->g4) !=
            codec::EncodeStatus::Ok) {
        std::fprintf(stderr, "error: %s: our encoder failed\n", label(*c).c_str());
        return nullptr;
    }
    std::vector<std::uint8_t> transcoded;
    const codec::DecodeResult result =
        codec::transcodeToG4(coding, c->source.data(), c->source.size(), page.width, page.height, transcoded);
    if (result.status != codec::DecodeStatus::Ok || transcoded != c->g4) {
        std::fprintf(stderr, "error: %s: the transcoded stream is not our G4 of the page\n", label(*c).c_str());
        return nullptr;
    }
    c->tiffSource = makeTiffWithRawStrip(method, page.width, page.height, c->source);
    return c;
}

void setCounters(benchmark::State& state, const Case& c) {
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(c.page->pixels()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void transcodeLoop(benchmark::State& state, const Case* c) {
    std::vector<std::uint8_t> out;
    out.reserve(c->g4.size());
    for (auto _ : state) {
        out.clear();
        const codec::DecodeResult result =
            codec::transcodeToG4(c->coding, c->source.data(), c->source.size(), c->page->width, c->page->height, out);
        if (result.status != codec::DecodeStatus::Ok) {
            state.SkipWithError("the transcoder failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *c);
}

void decodeEncodeLoop(benchmark::State& state, const Case* c) {
    std::vector<std::uint8_t> rows(c->page->bits.size());
    std::vector<std::uint8_t> out;
    out.reserve(c->g4.size());
    for (auto _ : state) {
        out.clear();
        const codec::DecodeResult result =
            codec::decodeCcitt(c->coding, c->source.data(), c->source.size(), c->page->width, c->page->height,
                               rows.data(), c->page->stride());
        if (result.status != codec::DecodeStatus::Ok ||
            codec::encodeCcitt(CcittCoding::G4, rows.data(), c->page->stride(), c->page->width, c->page->height, 1,
                               out) != codec::EncodeStatus::Ok) {
            state.SkipWithError("decoding or encoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *c);
}

void measureLoop(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        const codec::DecodeResult result =
            codec::measureCcitt(c->coding, c->source.data(), c->source.size(), c->page->width, c->page->height);
        if (result.status != codec::DecodeStatus::Ok) {
            state.SkipWithError("the proof failed");
            break;
        }
        benchmark::DoNotOptimize(result.bytesUsed);
    }
    setCounters(state, *c);
}

void libtiffLoop(benchmark::State& state, const Case* c) {
    LibtiffDecoder decoder(c->tiffSource);
    LibtiffEncoder encoder(Method::G4, c->page->width, c->page->height);
    std::vector<std::uint8_t> rows(c->page->bits.size());
    if (!decoder.ok() || !encoder.ok()) state.SkipWithError("libtiff could not open the TIFFs");
    for (auto _ : state) {
        if (!decoder.decode(rows.data(), rows.size()) || !encoder.encode(rows.data(), rows.size())) {
            state.SkipWithError("libtiff failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    setCounters(state, *c);
}

struct Line {
    std::string name;
    std::string transcode;
    std::string decodeEncode;
    std::string libtiff;
    std::string measure;
};

Line registerCase(const Case* c) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    const std::string suffix = std::string("/").append(label(*c));
    const Line line{
        label(*c), std::string("BM_TranscodeToG4").append(suffix), std::string("BM_DecodeEncodeG4").append(suffix),
        std::string("BM_LibtiffDecodeEncodeG4").append(suffix), std::string("BM_MeasureOnly").append(suffix)};
    using Loop = void (*)(benchmark::State&, const Case*);
    const std::pair<std::string, Loop> entries[] = {{line.transcode, transcodeLoop},
                                                    {line.decodeEncode, decodeEncodeLoop},
                                                    {line.libtiff, libtiffLoop},
                                                    {line.measure, measureLoop}};
    for (const auto& [name, loop] : entries) {
        benchmark::RegisterBenchmark(name.c_str(), loop, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(REPETITIONS)
            ->ReportAggregatesOnly(true);
    }
    return line;
}

void printSummary(const CollectingReporter& reporter, const std::vector<Line>& lines) {
    std::printf(
        "\ninto G4: each way's time / the transcoder's (real time, medians; above 1: the transcoder is faster); "
        "the proof alone beside it, as a share of the transcoder's time\n");
    std::printf("%-26s %12s %16s %8s %16s %8s %12s %7s\n", "source", "transcode", "decode+encode", "ratio",
                "libtiff d+e", "ratio", "proof only", "share");
    for (const Line& line : lines) {
        const CollectingReporter::Time* ours = reporter.find(line.transcode);
        const CollectingReporter::Time* longWay = reporter.find(line.decodeEncode);
        const CollectingReporter::Time* libtiff = reporter.find(line.libtiff);
        const CollectingReporter::Time* proof = reporter.find(line.measure);
        if (ours == nullptr || longWay == nullptr || libtiff == nullptr || proof == nullptr || ours->value <= 0)
            continue;
        std::printf("%-26s %9.3f %-2s %13.3f %-2s %8.2f %13.3f %-2s %8.2f %9.3f %-2s %7.2f\n", line.name.c_str(),
                    ours->value, ours->unit.c_str(), longWay->value, longWay->unit.c_str(),
                    longWay->value / ours->value, libtiff->value, libtiff->unit.c_str(), libtiff->value / ours->value,
                    proof->value, proof->unit.c_str(), proof->value / ours->value);
    }
}

int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    installLibtiffHandlers();

    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<Page>(makeTextPage("text1728x2292", 1728, 2292, 1.0, 0x7A41u)));
    pages.push_back(std::make_unique<Page>(makeTextPage("textA4x300dpi", 2480, 3508, 1.5, 0xA4u)));
    pages.push_back(std::make_unique<Page>(makeHalftonePage("dithered1728x2292", 1728, 2292, 0x4854u)));
    pages.push_back(std::make_unique<Page>(makeAlternatingRowsPage("alternating65536x16", 65536, 16)));

    std::vector<std::unique_ptr<Case>> cases;
    std::vector<Line> lines;
    for (const auto& [method, coding] :
         {std::pair{Method::G3_1D, CcittCoding::G3_1D}, std::pair{Method::G3_2D, CcittCoding::G3_2D},
          std::pair{Method::G4, CcittCoding::G4}}) {
        for (const auto& page : pages) {
            std::unique_ptr<Case> c = prepare(method, coding, *page);
            if (c == nullptr) return 1;
            lines.push_back(registerCase(c.get()));
            cases.push_back(std::move(c));
        }
    }
    std::printf("every transcoded stream is our G4 of its page, byte for byte\n\n");
    std::fflush(stdout);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, lines);
    benchmark::Shutdown();
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
