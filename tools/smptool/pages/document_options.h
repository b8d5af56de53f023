// SPDX-License-Identifier: MIT
// What a person can ask of a document beyond its pages: the paper its pages
// are put on and how the image fits it, the document's title, author and
// the rest of its information, its bookmarks, and the resolution pages are
// given. The command line fills these from the text people type ("A4",
// "210x297mm", "300", "204x196"); the PDF and TIFF writers read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/hostlib/image.h"

namespace tarn::smptool {

// A resolution in dots per inch, both directions.
struct Resolution {
    int x = 0;
    int y = 0;
};

// The highest resolution --dpi and --default-dpi take: what an SMP header
// holds, and so what every output holds.
constexpr int MAX_DPI = 32767;

// "300" (both directions) or "204x196"; nothing for anything else (zero,
// negative, past MAX_DPI).
std::optional<Resolution> parseResolution(std::string_view text);

// Empty when `image`'s resolution fits a `format` file, whose fields hold
// up to `largest` dpi; else why not, in words that name the resolution, the
// limit and --dpi. A resolution is never wrapped or cut to fit.
std::string resolutionRefusal(const host::Image& image, std::int64_t largest, const char* format);

// The resolution pages are given: `fallback` for pages that have none,
// `override` for every page. Only the resolution fields change (and with
// them a PDF page's size), never a pixel.
struct ResolutionOptions {
    std::optional<Resolution> fallback;
    std::optional<Resolution> override;
};

// Gives `image` the resolution `options` ask for.
void applyResolution(host::Image& image, const ResolutionOptions& options);

// A sheet of paper, in points.
struct PaperSize {
    double width = 0;
    double height = 0;
};

// "A4", "A3", "A5", "Letter", "Legal" (any case), or "WxH" with a unit after
// the numbers (mm, cm, in, pt): "210x297mm", "8.5x11in". Nothing for
// anything else, and for sides outside what PDF readers take (3 to 14,400 pt).
std::optional<PaperSize> parsePaperSize(std::string_view text);

// How an image is put on paper of another size; it is always centred.
enum class PageFit {
    Into,    // as large as fits inside the paper, the aspect ratio kept
    Fill,    // as small as covers the paper, the aspect ratio kept (the rest cut)
    Shrink,  // at its true size, made smaller (as Into) only where it is larger than the paper
    Exact,   // stretched to the paper
};

// "into", "fill", "shrink", "exact" (any case).
std::optional<PageFit> parsePageFit(std::string_view text);
// The names parsePageFit() takes, for the command line.
std::vector<std::string> pageFitNames();

// Where an image of `imageWidth` x `imageHeight` points goes on `paper`:
// its lower-left corner and size, in points.
struct ImagePlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
ImagePlacement placeImage(double imageWidth, double imageHeight, const PaperSize& paper, PageFit fit);

// The document's information; empty fields are left out.
struct DocumentInfo {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    std::string creator;  // the program the pages were made with
};

// An outline item: its name and the page it opens, counted from 0.
struct Bookmark {
    std::string title;
    std::size_t page = 0;
};

struct DocumentOptions {
    // Every page on this paper; none: each page at its image's true size.
    std::optional<PaperSize> paper;
    // How pages fit the paper; none given: Into.
    std::optional<PageFit> fit;
    DocumentInfo info;
    // One outline item an input, when a document is made of several inputs.
    bool bookmarks = true;
    // Filled by the conversion from its inputs (empty: no outline).
    std::vector<Bookmark> outline;
};

// The outline item's name for an input: the file's name without its folder.
std::string bookmarkTitle(const std::string& inputPath);

}  // namespace tarn::smptool
