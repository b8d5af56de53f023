// SPDX-License-Identifier: MIT
#include "bench/smp_pages.h"

#include <cstdio>
#include <cstdlib>

#include "samples/smp_file_builder.h"

namespace tarn::bench {

// Builds the benchmarks' SMP files in steps: a kind and a page number give a seeded text page, its
// rows are coded, and the coded stream is wrapped in a header whose line length and line count
// come from that same page. The mix only picks a kind, a coding and a page number.
Page archiveTextPage(const PageKind& kind, int distinct) {
    const std::uint32_t kindSeed = kind.width == LETTER_PAGE.width ? 101u : 0u;
    return makeTextPage(kind.name, kind.width, kind.height, kind.scale,
                        500u + 17u * static_cast<std::uint32_t>(distinct) + kindSeed);
}

std::vector<std::uint8_t> codedPage(const Page& page, const PageKind& kind, codec::CcittCoding coding) {
    std::vector<std::uint8_t> data;
    if (codec::encodeCcitt(coding, page.bits.data(), page.stride(), page.width, page.height,
                           codec::g3KForResolution(kind.yDpi), data) != codec::EncodeStatus::Ok) {
        std::fprintf(stderr, "cannot encode a page of %s\n", kind.name);
        std::exit(1);
    }
    return data;
}

std::vector<std::uint8_t> smpFileOf(const Page& page, const PageKind& kind, const SmpCoding& coding,
                                    const std::vector<std::uint8_t>& coded) {
    samples::SmpFields fields;
    fields.compression = coding.smpCode;
    fields.bytesPerLine = static_cast<std::int16_t>(page.stride());
    fields.lines = static_cast<std::int16_t>(page.height);
    fields.xResolution = kind.xDpi;
    fields.yResolution = kind.yDpi;
    return samples::buildSmpFile(fields, coded);
}

// `i` must not be negative, since it indexes SMP_CODINGS. Page 19 is a letter (19 % 5 = 4) in G3
// 1D (19 % 3 = 1) with text page 1 (19 / 15); the mix repeats after 60 pages.
MixedPage archiveMixPage(int i) {
    return {i % 5 == 4 ? &LETTER_PAGE : &FAX_PAGE, &SMP_CODINGS[i % 3], (i / 15) % DISTINCT_PAGES};
}

}  // namespace tarn::bench
