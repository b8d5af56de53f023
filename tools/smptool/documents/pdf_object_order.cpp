// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_object_order.h"

#include <algorithm>
#include <stdexcept>

namespace tarn::smptool {

namespace {

// The walk: an object gets its number when first met, and is written in
// the order numbered.
class Walk {
public:
    Walk(PdfObjectOrder& order, std::size_t objects) : order_(order) { order_.written.reserve(objects); }

    void meet(PdfObjectKind kind, std::uint32_t index) {
        std::uint32_t& number = numberOf(kind, index);
        if (number != 0) return;
        order_.written.push_back({kind, index});
        number = static_cast<std::uint32_t>(order_.written.size());
    }

private:
    std::uint32_t& numberOf(PdfObjectKind kind, std::uint32_t index) {
        switch (kind) {
            case PdfObjectKind::Catalog: return order_.catalog;
            case PdfObjectKind::Info: return order_.info;
            case PdfObjectKind::Outlines: return order_.outlines;
            case PdfObjectKind::Pages: return order_.pages;
            case PdfObjectKind::Item: return order_.items[index];
            case PdfObjectKind::Page: return order_.pageObjects[index];
            case PdfObjectKind::Content: return order_.contents[index];
            case PdfObjectKind::Image: return order_.images[index];
        }
        throw std::logic_error("no such PDF object");
    }

    PdfObjectOrder& order_;
};

}  // namespace

PdfObjectOrder pdfObjectOrder(std::span<const std::uint32_t> contentOfPage, std::span<const std::size_t> itemPages) {
    const std::size_t pages = contentOfPage.size();
    std::uint32_t contents = 0;
    for (const std::uint32_t content : contentOfPage) contents = std::max(contents, content + 1);
    const std::size_t items = itemPages.size();

    PdfObjectOrder order;
    order.items.assign(items, 0);
    order.pageObjects.assign(pages, 0);
    order.contents.assign(contents, 0);
    order.images.assign(pages, 0);
    Walk walk(order, 3 + (items > 0 ? 1 : 0) + items + 2 * pages + contents);

    // The catalog first, then the trailer's other objects by key (/Info;
    // /Size is a number).
    walk.meet(PdfObjectKind::Catalog, 0);
    walk.meet(PdfObjectKind::Info, 0);
    // order.written grows as the walk goes: index, not iterator.
    for (std::size_t at = 0; at < order.written.size(); ++at) {
        const PdfObjectRef object = order.written[at];
        switch (object.kind) {
            case PdfObjectKind::Catalog:  // /Outlines /PageMode /Pages /Type
                if (items > 0) walk.meet(PdfObjectKind::Outlines, 0);
                walk.meet(PdfObjectKind::Pages, 0);
                break;
            case PdfObjectKind::Outlines:  // /Count /First /Last /Type
                walk.meet(PdfObjectKind::Item, 0);
                walk.meet(PdfObjectKind::Item, static_cast<std::uint32_t>(items - 1));
                break;
            case PdfObjectKind::Pages:  // /Count /Kids /Type
                for (std::uint32_t page = 0; page < pages; ++page) walk.meet(PdfObjectKind::Page, page);
                break;
            case PdfObjectKind::Item:  // /Dest [ page /Fit ] /Next /Parent /Prev /Title
                walk.meet(PdfObjectKind::Page, static_cast<std::uint32_t>(itemPages[object.index]));
                if (object.index + 1 < items) walk.meet(PdfObjectKind::Item, object.index + 1);
                walk.meet(PdfObjectKind::Outlines, 0);
                if (object.index > 0) walk.meet(PdfObjectKind::Item, object.index - 1);
                break;
            case PdfObjectKind::Page:  // /Contents /MediaBox /Parent /Resources << /XObject << /Im0 >> >> /Type
                walk.meet(PdfObjectKind::Content, contentOfPage[object.index]);
                walk.meet(PdfObjectKind::Pages, 0);
                walk.meet(PdfObjectKind::Image, object.index);
                break;
            case PdfObjectKind::Info:
            case PdfObjectKind::Content:
            case PdfObjectKind::Image: break;  // names no object
        }
    }
    return order;
}

}  // namespace tarn::smptool
