// SPDX-License-Identifier: MIT
// The numbers and order of a PDF document's objects, as QPDFWriter gives
// them to the document smptool writes, so that our writer's bytes are the
// ones qpdf wrote: the catalog, then the trailer's other objects (the
// information), each numbered when first met and written in that order,
// and the objects an object names met as it is written, its dictionary's
// keys in sorted order (direct dictionaries and arrays looked into), a
// breadth-first walk. For this fixed structure that puts the catalog, the
// information, the outline root, the page tree, the outline's first and
// last items and every page before the first content stream and image;
// the page's content stream (when not shared with an earlier page) and its
// image follow page by page, and the outline's middle items come two by
// two as the items before them are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarn::smptool {

enum class PdfObjectKind : std::uint8_t { Catalog, Info, Outlines, Pages, Item, Page, Content, Image };

struct PdfObjectRef {
    PdfObjectKind kind = PdfObjectKind::Catalog;
    std::uint32_t index = 0;  // which item, page, content stream or image
};

struct PdfObjectOrder {
    // The objects in the order they are written: object n is written[n - 1].
    std::vector<PdfObjectRef> written;
    // Each object's number.
    std::uint32_t catalog = 0;
    std::uint32_t info = 0;
    std::uint32_t outlines = 0;  // 0: no outline
    std::uint32_t pages = 0;
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> pageObjects;
    std::vector<std::uint32_t> contents;
    std::vector<std::uint32_t> images;
};

// The order of a document of `contentOfPage.size()` pages, page i drawn by
// content stream contentOfPage[i] (streams counted from 0 in the order
// pages first use them) and showing image i, with one outline item for each
// entry of `itemPages`, the page it opens, in order (none: no outline).
PdfObjectOrder pdfObjectOrder(std::span<const std::uint32_t> contentOfPage, std::span<const std::size_t> itemPages);

}  // namespace tarn::smptool
