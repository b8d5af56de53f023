// SPDX-License-Identifier: MIT
// The SMP pages of the archive benchmarks (archive_bench, pipeline_bench,
// document_bench): fax pages of 1728 x 2292 at 204 x 196 dpi and 300 dpi
// letters of 2480 x 3508, coded as Group 4, Group 3 1D or Group 3 2D, and
// the archive's mix of them, the same pages in every run and every program.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_images.h"
#include "toolkit/codec/ccitt.h"

namespace tarn::bench {

struct PageKind {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    double scale;  // of the glyphs (makeTextPage)
    std::int16_t xDpi;
    std::int16_t yDpi;
};

inline constexpr PageKind FAX_PAGE{"fax 1728x2292 204x196 dpi", 1728, 2292, 1.0, 204, 196};
inline constexpr PageKind LETTER_PAGE{"letter 2480x3508 300 dpi", 2480, 3508, 1.5, 300, 300};
// Different text pages of each kind, so that not every file is alike.
inline constexpr int DISTINCT_PAGES = 4;

struct SmpCoding {
    const char* name;
    codec::CcittCoding coding;
    std::uint16_t smpCode;  // the SMP header's compression code
};

inline constexpr SmpCoding SMP_G4{"G4", codec::CcittCoding::G4, 3};
inline constexpr SmpCoding SMP_G3_1D{"G3 1D", codec::CcittCoding::G3_1D, 1};
inline constexpr SmpCoding SMP_G3_2D{"G3 2D", codec::CcittCoding::G3_2D, 2};
inline constexpr SmpCoding SMP_CODINGS[] = {SMP_G4, SMP_G3_1D, SMP_G3_2D};

// The text page `distinct` (0 .. DISTINCT_PAGES - 1) of a kind: the same
// pixels for the same arguments.
Page archiveTextPage(const PageKind& kind, int distinct);

// The page's rows coded as `coding` (Group 3's K from the kind's vertical
// resolution); exits with a message should the encoder refuse.
std::vector<std::uint8_t> codedPage(const Page& page, const PageKind& kind, codec::CcittCoding coding);

// An SMP file of that kind and coding around `coded`, the page's stream.
std::vector<std::uint8_t> smpFileOf(const Page& page, const PageKind& kind, const SmpCoding& coding,
                                    const std::vector<std::uint8_t>& coded);

// Page `i` of the archive's mix: every fifth a letter, the rest fax pages,
// the codings in turn (3 and 5 share no factor, so each kind comes in every
// coding alike), and the distinct pages changing every 15 pages.
struct MixedPage {
    const PageKind* kind;
    const SmpCoding* coding;
    int distinct;
};
MixedPage archiveMixPage(int i);

}  // namespace tarn::bench
