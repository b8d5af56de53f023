// SPDX-License-Identifier: MIT
// PDF documents: one page per image, each page one bi-level
// image XObject in CCITT coding (the page's own Group 4 stream when it
// carries one, else our Group 4), the page at the image's true size or on
// the paper asked for.
#pragma once

#include <span>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// The resolution a page without one is given, in dots per inch.
constexpr int PDF_DEFAULT_DPI = 200;

// Writes `pages` in order to `path`, on the paper, with the information and
// bookmarks `options` give. Warns about pages without a resolution (unless
// they go on paper). The outcome's pageActions tell, page by page, whether
// its stream was copied. A page turned upright by its reader is never
// carried. A page without a stream is coded only as it is written, one page
// at a time.
FileOutcome writePdfDocument(const std::string& path, std::span<const Page> pages, const DocumentOptions& options = {});

// How a page of width x height pixels at the given resolution is laid out:
// its MediaBox in user units and the size of one unit in points (1 unless
// the page is larger than PDF readers accept at one point a unit).
struct PdfPageBox {
    double width = 0;
    double height = 0;
    double userUnit = 1;
};
PdfPageBox pdfPageBox(std::int32_t width, std::int32_t height, std::int32_t xResolution, std::int32_t yResolution);

}  // namespace tarn::smptool
