// SPDX-License-Identifier: MIT
// The interface every format's reader and writer has: readers yield the
// pages of a document, writers take a list of pages, and both give a plain
// outcome (whether it worked, why not in words, and warnings).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/codec/ccitt_prove.h"
#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/image.h"
#include "toolkit/hostlib/load_policy.h"
#include "tools/smptool/pages/coding.h"
#include "tools/smptool/pages/document_options.h"
#include "tools/smptool/pages/page_metadata.h"

namespace tarn::smptool {

// The largest image smptool allocates by default is the host's.
using host::DEFAULT_MAX_PIXELS;

struct Page;

struct ReadOptions {
    // Grey and colour pixels darker than this percentage of white are black.
    int thresholdPercent = 50;
    // The page to read, counted from 1 (--page); 0 when none is named: then
    // the first, or as allPages and singlePageOnly say. A page past the
    // file's last fails the file, also for a format of one page.
    int page = 0;
    // Damaged SMP data: keep the rows that can be read, the rest white.
    bool lenient = false;
    // Every page of a multi-page TIFF file instead of the --page one.
    bool allPages = false;
    // With no page named and not allPages: a file of several pages fails,
    // its page count and the two choices in the message, rather than giving
    // its first page only. For outputs that hold one page, where taking the
    // first would drop the rest in silence.
    bool singlePageOnly = false;
    // Keep a page's own coded stream with it (Page::coded) once one strict
    // decode has proven it whole, for an output that can carry it as it is.
    // Off, pages are decoded as ever (SMP through the module).
    bool keepCoded = false;
    // With keepCoded: a page whose stream is kept may come without its
    // pixels (image.bits empty; sizes and resolution set), for a writer that
    // copies the stream and decodes it only should it need the rows
    // (pagePixels). Only PDF and TIFF outputs ask for this.
    bool pixelsOnDemand = false;
    // With keepCoded: the output the stream is proven for, so that the one
    // proof that it is whole also says whether that output may carry it.
    std::optional<codec::CarryTarget> carryTarget;
    // Larger images are refused before anything of their size is allocated.
    std::uint64_t maxPixels = DEFAULT_MAX_PIXELS;
    // When set, a reader of several pages (a multi-page TIFF file) hands it
    // each page as soon as it is read, before reading the next, so that a
    // document can code the page and let its rows go; false fails the file.
    std::function<bool(Page&)> pageRead;
};

struct WriteOptions {
    Coding coding = Coding::G4;
    // For documents (PDF, multi-page TIFF): paper, information, bookmarks.
    DocumentOptions document;
    // Applied to every page as it is read, whatever the output.
    ResolutionOptions resolution;
};

// What became of a page's coded data on its way into the output.
enum class CarryAction {
    Copied,    // the input's stream is carried as it is
    Recoded,   // the pixels are coded again (no stream to carry, or --recode)
    Salvaged,  // the stream was damaged: the rows that could be read, coded again
    Lost,      // the page could not be read at all (leniently; strictly the file fails)
};

// A page of an input that a lenient read could not read at all.
struct LostPage {
    int page = 0;        // its number in the input, from 1
    std::string reason;  // why, in words
};

struct FileOutcome {
    bool ok = false;
    std::string message;                // why not, in words, when not ok
    std::vector<std::string> warnings;  // worth telling even when ok
    // From a writer: for each page written, whether its stream was copied
    // (writers that never copy leave it empty: every page recoded).
    std::vector<CarryAction> pageActions;
    // Beside each action: why the page's own stream was not copied, when it
    // had one (empty otherwise).
    std::vector<std::string> pageReasons;
    // From a lenient reader: the pages it counted but could not read.
    std::vector<LostPage> lostPages;
};

// The input's own coded data of a page (G3 or G4), proven whole: exactly the
// bytes the page's rows need and, when the stream has it, its end marker
// (EOFB or RTC); nothing after.
struct CodedStream {
    Coding coding = Coding::G4;
    std::vector<std::uint8_t> bytes;
    bool endMarker = false;
    // The proof made when the stream was read, for the output it was read
    // for: whether that output may carry it, and if not why (the first thing
    // outside the readers' conformance profile).
    std::optional<codec::CarryTarget> provenFor = std::nullopt;
    bool carriable = false;
    std::string notCarriable = {};
};

// One page: its size, resolution and packed rows (toolkit/codec/row_bits.h's
// layout, rows padded to 4 bytes as host::Image keeps them), upright as
// viewers show it.
struct Page {
    host::Image image;
    // The coded stream the pixels came from, when the input holds one that
    // an output could take as it is (SMP data already in Group 3 or 4).
    std::optional<CodedStream> coded;
    // True when the reader turned or mirrored the stored rows to make the
    // page upright: the stored coded data then no longer matches the rows.
    bool reoriented = false;
    // True when the input's stream was damaged and the page holds what a
    // lenient decode salvaged; rowsLost rows of it are white (-1: not known,
    // as when the module salvaged it).
    bool salvaged = false;
    std::int32_t rowsLost = 0;
    // The page coded again as our Group 4 as soon as it was read, for a
    // document that codes it so (documents/document_pages.h); its rows are
    // then let go (image.bits empty), so that a long document holds coded
    // pages rather than pixels. Writers take it instead of coding the page.
    std::optional<CodedStream> recoded = std::nullopt;
    // Why the page's own stream was not carried, once that was decided and
    // the stream let go (for the report).
    std::string notCarriedBecause = {};
    // What the input said about the page (a TIFF's text tags), for the
    // outputs that have a place for it.
    PageMetadata metadata = {};
};

// A reader appends the pages it reads from `path` to `pages`. Only SMP goes
// through the filter module; the other readers leave it alone.
using ReadFunction = FileOutcome (*)(const host::FilterModule& module, const std::string& path,
                                     const ReadOptions& options, std::vector<Page>& pages);
// A writer writes `pages` to `path`, directly; a one-page format is given
// exactly one page.
using WriteFunction = FileOutcome (*)(const host::FilterModule& module, const std::string& path,
                                      const WriteOptions& options, std::span<const Page> pages);

}  // namespace tarn::smptool
