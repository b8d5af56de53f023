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
// Timing (interleaved_timing.h): each source is one benchmark that runs the
// four ways in turn, in batches of a millisecond or the slowest way's call
// (libtiff's, mostly), on one CPU, so that all four see the same machine;
// each round gives each way's ratio to the transcoder. A repetition is half a
// second of rounds (or a whole cycle of four, if longer) and reports their
// medians; the repetitions of all sources run in random order, and the table
// gives the medians over the quietest quarter of them, with a note of what the
// machine was doing (machine_state.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_images.h"
#include "bench/bench_setup.h"
#include "bench/collecting_reporter.h"
#include "bench/interleaved_timing.h"
#include "bench/libtiff_codec.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/codec/ccitt_transcode.h"

namespace tarn::bench {
namespace {

using codec::CcittCoding;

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

// The four ways. Each repetition makes its own buffers and opens its own
// libtiff memory TIFFs, outside the timing.
Way transcodeWay(const Case* c) {
    auto out = std::make_shared<std::vector<std::uint8_t>>();
    out->reserve(c->g4.size());
    return [c, out] {
        out->clear();
        const codec::DecodeResult result =
            codec::transcodeToG4(c->coding, c->source.data(), c->source.size(), c->page->width, c->page->height, *out);
        benchmark::DoNotOptimize(out->data());
        benchmark::ClobberMemory();
        return result.status == codec::DecodeStatus::Ok;
    };
}

Way decodeEncodeWay(const Case* c) {
    auto rows = std::make_shared<std::vector<std::uint8_t>>(c->page->bits.size());
    auto out = std::make_shared<std::vector<std::uint8_t>>();
    out->reserve(c->g4.size());
    return [c, rows, out] {
        out->clear();
        const codec::DecodeResult result =
            codec::decodeCcitt(c->coding, c->source.data(), c->source.size(), c->page->width, c->page->height,
                               rows->data(), c->page->stride());
        const bool ok = result.status == codec::DecodeStatus::Ok &&
                        codec::encodeCcitt(CcittCoding::G4, rows->data(), c->page->stride(), c->page->width,
                                           c->page->height, 1, *out) == codec::EncodeStatus::Ok;
        benchmark::DoNotOptimize(out->data());
        benchmark::ClobberMemory();
        return ok;
    };
}

Way measureWay(const Case* c) {
    return [c] {
        const codec::DecodeResult result =
            codec::measureCcitt(c->coding, c->source.data(), c->source.size(), c->page->width, c->page->height);
        benchmark::DoNotOptimize(result.bytesUsed);
        return result.status == codec::DecodeStatus::Ok;
    };
}

Way libtiffWay(const Case* c) {
    auto decoder = std::make_shared<LibtiffDecoder>(c->tiffSource);
    auto encoder = std::make_shared<LibtiffEncoder>(Method::G4, c->page->width, c->page->height);
    auto rows = std::make_shared<std::vector<std::uint8_t>>(c->page->bits.size());
    return [decoder, encoder, rows] {
        const bool ok = decoder->ok() && encoder->ok() && decoder->decode(rows->data(), rows->size()) &&
                        encoder->encode(rows->data(), rows->size());
        benchmark::ClobberMemory();
        return ok;
    };
}

struct Line {
    std::string source;
    std::string name;
};

Line registerCase(const Case* c) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    const Line line{label(*c), std::string("BM_IntoG4/").append(label(*c))};
    registerInterleaved(line.name, {"transcode", "decode_encode", "libtiff", "proof"}, [c] {
        return std::vector<Way>{transcodeWay(c), decodeEncodeWay(c), libtiffWay(c), measureWay(c)};
    });
    return line;
}

// The figures are those of the quietest quarter of the repetitions (lineFigures).
void printSummary(const std::vector<Line>& lines) {
    std::printf(
        "\ninto G4: each way's time / the transcoder's (real time, the quietest quarter's medians of per-round ratios; "
        "above 1: the transcoder is faster); the proof alone beside it, as a share of the transcoder's time\n");
    std::printf("%-26s %12s %16s %8s %16s %8s %12s %7s\n", "source", "transcode", "decode+encode", "ratio",
                "libtiff d+e", "ratio", "proof only", "share");
    for (const Line& line : lines) {
        const LineFigures f = lineFigures(line.name);
        if (f.repetitions == 0 || f.seconds.size() != 4) continue;  // filtered out, or failed
        std::printf("%-26s %9.3f ms %13.3f ms %8.2f %13.3f ms %8.2f %9.3f ms %7.2f\n", line.source.c_str(),
                    1e3 * f.seconds[0], 1e3 * f.seconds[1], f.ratios[1], 1e3 * f.seconds[2], f.ratios[2],
                    1e3 * f.seconds[3], f.ratios[3]);
    }
}

int run(int argc, char** argv) {
    // 12 repetitions of half a second a source, in random order; where the
    // calls are long (libtiff's on the dithered and alternating pages) a
    // repetition is a whole cycle of four rounds of batches as long as
    // libtiff's call, two seconds and more: about three and a half minutes in
    // all.
    BenchmarkRun benchmarkRun;
    if (!benchmarkRun.begin(argc, argv, 12, 0.5)) return 1;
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
    printSummary(lines);
    benchmarkRun.end();
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
