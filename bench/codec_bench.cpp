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
//
// Timing (interleaved_timing.h): each line (BM_Decode/..., BM_Encode/...,
// BM_PackBits*/...: ours against libtiff's; BM_ProveVsDecode/...: the proof
// against our decode) is one benchmark that runs its two sides in turn, in
// batches of a millisecond or the slower side's call, on one CPU, so that
// both see the same machine; each round gives one ratio. A repetition is a
// fifth of a second of rounds (four at least) and reports their medians; the
// repetitions of all lines run in random order, and the tables give the
// medians over the quietest quarter of them (lineFigures in
// interleaved_timing.h). The ratio is the median of per-round ratios rather
// than the ratio of the two sides' median times, since a slow spell of the
// machine is shared within a round and cancels there, where two medians may
// come from different spells.
// The run ends with a note of what the machine was doing (machine_state.h).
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
#include "bench/bench_setup.h"
#include "bench/collecting_reporter.h"
#include "bench/interleaved_timing.h"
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

// The ways of the lines. Each repetition makes its own buffers and opens its
// own libtiff memory TIFFs, outside the timing; each way has its own output
// buffer, reused call after call, as a loop of its own would.
Way tarnDecodeWay(const Case* c) {
    auto rows = std::make_shared<std::vector<std::uint8_t>>(c->page->bits.size());
    return [c, rows] {
        const bool ok = tarnDecode(c->method, *c->page, c->tarnStream, rows->data());
        benchmark::DoNotOptimize(rows->data());
        benchmark::ClobberMemory();
        return ok;
    };
}

Way libtiffDecodeWay(const Case* c) {
    auto decoder = std::make_shared<LibtiffDecoder>(c->tiffOfTarn);
    auto rows = std::make_shared<std::vector<std::uint8_t>>(c->page->bits.size());
    return [decoder, rows] {
        const bool ok = decoder->ok() && decoder->decode(rows->data(), rows->size());
        benchmark::DoNotOptimize(rows->data());
        benchmark::ClobberMemory();
        return ok;
    };
}

Way tarnEncodeWay(const Case* c) {
    auto out = std::make_shared<std::vector<std::uint8_t>>();
    out->reserve(c->tarnStream.size());
    return [c, out] {
        out->clear();
        const bool ok = tarnEncode(c->method, *c->page, *out);
        benchmark::DoNotOptimize(out->data());
        benchmark::ClobberMemory();
        return ok;
    };
}

Way libtiffEncodeWay(const Case* c) {
    auto encoder = std::make_shared<LibtiffEncoder>(c->method, c->page->width, c->page->height);
    return [c, encoder] {
        const bool ok = encoder->ok() && encoder->encode(c->page->bits.data(), c->page->bits.size());
        benchmark::ClobberMemory();
        return ok;
    };
}

Way tarnProveWay(const Case* c) {
    return [c] { return tarnProve(c->method, *c->page, c->tarnStream); };
}

// A row of the summary: the benchmark that times the two sides of a line.
struct Line {
    std::string coding;
    std::string page;
    std::string direction;
    std::string name;
};

void registerCase(const Case* c, std::vector<Line>& lines, std::vector<Line>& proofs) {
    const bool packBits = c->method == Method::PackBits;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string suffix;
    if (!packBits) {
        suffix.append("/").append(methodName(c->method));
    }
    suffix.append("/").append(c->page->name);
    const std::string decode = std::string("BM_").append(packBits ? "PackBitsDecode" : "Decode").append(suffix);
    const std::string encode = std::string("BM_").append(packBits ? "PackBitsEncode" : "Encode").append(suffix);
    registerInterleaved(decode, {"tarn", "libtiff"}, [c] {
        return std::vector<Way>{tarnDecodeWay(c), libtiffDecodeWay(c)};
    });
    registerInterleaved(encode, {"tarn", "libtiff"}, [c] {
        return std::vector<Way>{tarnEncodeWay(c), libtiffEncodeWay(c)};
    });
    lines.push_back({methodName(c->method), c->page->name, "decode", decode});
    lines.push_back({methodName(c->method), c->page->name, "encode", encode});
    if (packBits) return;
    const std::string prove = std::string("BM_ProveVsDecode").append(suffix);
    registerInterleaved(prove, {"prove", "decode"}, [c] {
        return std::vector<Way>{tarnProveWay(c), tarnDecodeWay(c)};
    });
    proofs.push_back({methodName(c->method), c->page->name, "prove", prove});
}

// `title` heads the table, `first` and `second` name its time columns; the
// figures are those of the quietest quarter of the repetitions (lineFigures),
// with the ratio's coefficient of variation over all of them.
void printSummary(const std::vector<Line>& lines, const char* title, const char* first, const char* second) {
    std::printf("\n%s\n", title);
    std::printf("%-9s %-19s %-7s %12s %12s %8s %7s\n", "coding", "page", "dir", first, second, "ratio", "cv");
    for (const Line& line : lines) {
        const LineFigures figures = lineFigures(line.name);
        if (figures.repetitions == 0 || figures.seconds.size() != 2) continue;  // filtered out, or failed
        std::printf("%-9s %-19s %-7s %9.3f ms %9.3f ms %8.2f %6.1f%%\n", line.coding.c_str(), line.page.c_str(),
                    line.direction.c_str(), 1e3 * figures.seconds[0], 1e3 * figures.seconds[1], figures.ratios[1],
                    100.0 * figures.ratioCv);
    }
}

int run(int argc, char** argv) {
    // 20 repetitions of a fifth of a second a line (four rounds at least),
    // in random order: the whole run takes about four and a half minutes,
    // and every line's rounds are spread over all of it, so that a change in
    // the machine's load falls on all lines alike.
    BenchmarkRun benchmarkRun;
    if (!benchmarkRun.begin(argc, argv, 20, 0.2)) {
        return 1;
    }
    installLibtiffHandlers();

    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<Page>(makeTextPage("text1728x2292", 1728, 2292, 1.0, 0x7A41u)));
    pages.push_back(std::make_unique<Page>(makeHalftonePage("dithered1728x2292", 1728, 2292, 0x4854u)));
    pages.push_back(std::make_unique<Page>(makeTextPage("textA4x300dpi", 2480, 3504, 1.5, 0xA4u)));
    pages.push_back(std::make_unique<Page>(makeAlternatingRowsPage("alternating65536x16", 65536, 16)));

    std::vector<std::unique_ptr<Case>> cases;
    std::vector<Line> pairs;
    std::vector<Line> proofs;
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
    printSummary(pairs,
                 "libtiff time / TarnSmp time (real time, the quietest quarter's medians of per-round ratios; above 1: "
                 "ours is faster)",
                 "tarn", "libtiff");
    printSummary(proofs,
                 "decode time / proof time, both ours (real time, the quietest quarter's medians of per-round ratios; "
                 "above 1: the proof is cheaper)",
                 "prove", "decode");
    benchmarkRun.end();
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
