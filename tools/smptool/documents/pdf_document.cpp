// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/smptool/documents/document_date.h"
#include "tools/smptool/documents/document_info.h"
#include "tools/smptool/documents/document_pages.h"
#include "tools/smptool/documents/pdf_object_order.h"
#include "tools/smptool/documents/pdf_output.h"
#include "tools/smptool/documents/pdf_scalars.h"
#include "tools/smptool/output/checked_file.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/coded_stream.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

constexpr double POINTS_PER_INCH = 72;
// The largest side, in units, that PDF readers accept.
constexpr double MAX_PAGE_UNITS = 14400;

// The bytes of one object on their way into the output.
class ObjectText {
public:
    ObjectText& operator<<(std::string_view text) {
        text_.append(text);
        return *this;
    }
    ObjectText& operator<<(std::uint64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text_.append(digits, end);
        return *this;
    }
    ObjectText& operator<<(std::int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text_.append(digits, end);
        return *this;
    }
    ObjectText& operator<<(std::uint32_t value) { return *this << static_cast<std::uint64_t>(value); }
    ObjectText& operator<<(std::int32_t value) { return *this << static_cast<std::int64_t>(value); }

    // A reference to object `number`.
    ObjectText& ref(std::uint32_t number) { return *this << number << " 0 R"; }

    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// A page as the document draws it: its box, its unit, and which of the
// document's content streams draws its image.
struct PageLayout {
    std::string mediaBox;  // "[ 0 0 W H ]"
    std::string userUnit;  // empty: one point a unit
    std::uint32_t content = 0;
};

// What the image of a page is and where its bytes come from: a stream the
// page already has is written from the page (the pages outlive the
// writer); a page still to be coded is coded as it is written, and its
// stream let go once written, so that only the page being written is ever
// coded in memory here.
struct PageImage {
    const CodedStream* ready = nullptr;
    Coding coding = Coding::G4;
    bool endMarker = true;  // our G4 ends in EOFB
};

// Pages drawn alike share one content stream (each names its own image
// /Im0): a document of equal pages keeps one, not one a page.
class PageLayouts {
public:
    PageLayout layout(const host::Image& image, const DocumentOptions& options) {
        if (last_ && image.width == lastWidth_ && image.height == lastHeight_ && image.xResolution == lastX_ &&
            image.yResolution == lastY_) {
            return *last_;
        }
        const PdfPageBox trueSize = pdfPageBox(image.width, image.height, image.xResolution, image.yResolution);
        PdfPageBox box = trueSize;
        ImagePlacement placed{0, 0, box.width, box.height};
        if (options.paper) {
            // On paper the image keeps its true size in points, then fits.
            box = PdfPageBox{options.paper->width, options.paper->height, 1};
            placed = placeImage(trueSize.width * trueSize.userUnit, trueSize.height * trueSize.userUnit, *options.paper,
                                options.fit.value_or(PageFit::Into));
        }
        PageLayout page;
        page.mediaBox = "[ 0 0 " + pdfNumber(box.width) + " " + pdfNumber(box.height) + " ]";
        if (box.userUnit != 1) page.userUnit = pdfNumber(box.userUnit);
        // The image is drawn from its unit square into its place on the
        // page. Paper shows white where the image leaves it free, and cuts
        // what fill puts past its edges.
        std::string content = "q " + pdfNumber(placed.width) + " 0 0 " + pdfNumber(placed.height) + " " +
                              pdfNumber(placed.x) + " " + pdfNumber(placed.y) + " cm /Im0 Do Q\n";
        const auto [known, fresh] = contentNumbers_.try_emplace(content, static_cast<std::uint32_t>(contents_.size()));
        if (fresh) contents_.push_back(std::move(content));
        page.content = known->second;
        last_ = page;
        lastWidth_ = image.width;
        lastHeight_ = image.height;
        lastX_ = image.xResolution;
        lastY_ = image.yResolution;
        return page;
    }

    // The content streams, in the order pages first use them.
    const std::vector<std::string>& contents() const { return contents_; }

private:
    std::map<std::string, std::uint32_t> contentNumbers_;
    std::vector<std::string> contents_;
    // The page before, whose layout the next page of its size takes.
    std::optional<PageLayout> last_;
    std::int32_t lastWidth_ = 0, lastHeight_ = 0, lastX_ = 0, lastY_ = 0;
};

// The document information dictionary: what the person gave and what the
// inputs said (documents/document_info.h), in PDFDocEncoding where the text
// fits it and UTF-16 otherwise (qpdf chooses), and the dates: created when
// the first dated page was scanned, else when it is made; modified when it
// is made (now, or SOURCE_DATE_EPOCH's). Its keys in sorted order.
std::string infoDictionary(const DocumentInfo& given, std::time_t made, const std::string& created) {
    std::string info = "<<";
    const auto text = [&info](const char* key, const std::string& value) {
        if (!value.empty()) info += std::string(" ") + key + " " + pdfTextString(value);
    };
    text("/Author", given.author);
    info += " /CreationDate " + pdfByteString(created);
    text("/Creator", given.creator);
    text("/Keywords", given.keywords);
    info += " /ModDate " + pdfByteString(pdfDate(made));
    info += " /Producer " + pdfTextString("smptool " TARN_VERSION);
    text("/Subject", given.subject);
    text("/Title", given.title);
    return info + " >>";
}

// The image XObject's dictionary up to its /Length. The filter's parameters
// as tiff2pdf and img2pdf write them: white is zero (/BlackIs1 false, the
// default), so the filter's output is already DeviceGray's (0 black) and
// no /Decode inverts it. Tools that re-encode images (Ghostscript's PDF/A
// step) keep a /Decode and invert the pixels, which costs size; an
// inverted form gains nothing. Parameters at their default values are left
// out; /Columns and /Rows are always written, as both tools do, since some
// readers take no default for them.
void imageDictionary(ObjectText& out, const host::Image& image, const PageImage& coded) {
    out << "<< /BitsPerComponent 1 /ColorSpace /DeviceGray /DecodeParms << /Columns " << image.width;
    if (!coded.endMarker) out << " /EndOfBlock false";
    if (const std::int32_t k = codings::codingRow(coded.coding).pdfK; k != 0) out << " /K " << k;
    out << " /Rows " << image.height << " >> /Filter /CCITTFaxDecode /Height " << image.height
        << " /Subtype /Image /Type /XObject /Width " << image.width;
}

// Everything the document's objects say, found before the first is written.
struct DocumentPlan {
    std::span<const Page> pages;
    std::vector<PageLayout> layouts;  // a page
    std::vector<PageImage> images;    // a page
    std::vector<std::string> contents;
    std::vector<std::size_t> itemPages;   // an outline item
    std::vector<std::string> itemTitles;  // an outline item, as PDF strings
    std::string info;
    bool largeUnit = false;
    PdfObjectOrder order;
};

// The image of page `index` as its stream: the page's own, or coded now
// into `scratch`. Null when the page cannot be coded.
const CodedStream* imageStream(const DocumentPlan& plan, std::size_t index, CodedStream& scratch) {
    if (plan.images[index].ready != nullptr) return plan.images[index].ready;
    host::Image pixels;
    const host::Image* image = pagePixels(plan.pages[index], pixels);
    if (image == nullptr || !encodeG4(*image, scratch)) return nullptr;
    return &scratch;
}

// The document's bytes, object by object in qpdf's order
// (documents/pdf_object_order.h), as QPDFWriter wrote them: no object
// streams, every stream as it is with its /Length last, the cross-reference
// table, and the trailer whose /ID is the digest of all the bytes before it.
// False, with `failure`, when a page cannot be coded; a file that fails to
// take its bytes is the output's to say (PdfOutput::ready).
bool writeDocument(PdfOutput& output, const DocumentPlan& plan, std::string& failure) {
    const PdfObjectOrder& order = plan.order;
    // The header's second line, bytes past ASCII, says the file is binary.
    output.add(plan.largeUnit ? "%PDF-1.6\n%\xbf\xf7\xa2\xfe\n" : "%PDF-1.5\n%\xbf\xf7\xa2\xfe\n");
    std::vector<std::uint64_t> offsets;
    offsets.reserve(order.written.size());
    ObjectText out;
    for (const PdfObjectRef object : order.written) {
        offsets.push_back(output.offset());
        out.clear();
        out << static_cast<std::uint32_t>(offsets.size()) << " 0 obj\n";
        const std::uint32_t index = object.index;
        switch (object.kind) {
            case PdfObjectKind::Catalog:
                out << "<<";
                if (order.outlines != 0) (out << " /Outlines ").ref(order.outlines) << " /PageMode /UseOutlines";
                (out << " /Pages ").ref(order.pages) << " /Type /Catalog >>";
                break;
            case PdfObjectKind::Info: out << plan.info; break;
            case PdfObjectKind::Outlines:
                out << "<< /Count " << static_cast<std::uint64_t>(plan.itemPages.size());
                (out << " /First ").ref(order.items.front());
                (out << " /Last ").ref(order.items.back()) << " /Type /Outlines >>";
                break;
            case PdfObjectKind::Pages:
                out << "<< /Count " << static_cast<std::uint64_t>(plan.pages.size()) << " /Kids [";
                for (const std::uint32_t page : order.pageObjects) (out << " ").ref(page);
                out << " ] /Type /Pages >>";
                break;
            case PdfObjectKind::Item:
                (out << "<< /Dest [ ").ref(order.pageObjects[plan.itemPages[index]]) << " /Fit ]";
                if (index + 1 < order.items.size()) (out << " /Next ").ref(order.items[index + 1]);
                (out << " /Parent ").ref(order.outlines);
                if (index > 0) (out << " /Prev ").ref(order.items[index - 1]);
                out << " /Title " << plan.itemTitles[index] << " >>";
                break;
            case PdfObjectKind::Page: {
                const PageLayout& layout = plan.layouts[index];
                (out << "<< /Contents ").ref(order.contents[layout.content]) << " /MediaBox " << layout.mediaBox;
                (out << " /Parent ").ref(order.pages);
                (out << " /Resources << /XObject << /Im0 ").ref(order.images[index]) << " >> >> /Type /Page";
                if (!layout.userUnit.empty()) out << " /UserUnit " << layout.userUnit;
                out << " >>";
                break;
            }
            case PdfObjectKind::Content: {
                const std::string& content = plan.contents[index];
                out << "<< /Length " << static_cast<std::uint64_t>(content.size()) << " >>\nstream\n"
                    << content << "endstream\nendobj\n";
                output.add(out.text());
                continue;
            }
            case PdfObjectKind::Image: {
                // Once the file has failed, the document will not be kept:
                // pages still to come are not coded for nothing.
                if (!output.ready()) return true;
                CodedStream scratch;
                const CodedStream* stream = imageStream(plan, index, scratch);
                if (stream == nullptr) {
                    failure = "page " + std::to_string(index + 1) + " cannot be coded";
                    return false;
                }
                imageDictionary(out, plan.pages[index].image, plan.images[index]);
                out << " /Length " << static_cast<std::uint64_t>(stream->bytes.size()) << " >>\nstream\n";
                output.add(out.text());
                output.add(stream->bytes.data(), stream->bytes.size());
                output.add("endstream\nendobj\n");
                continue;
            }
        }
        out << "\nendobj\n";
        output.add(out.text());
    }

    const std::uint64_t xref = output.offset();
    out.clear();
    out << "xref\n0 " << static_cast<std::uint64_t>(offsets.size() + 1) << "\n0000000000 65535 f \n";
    output.add(out.text());
    // Each entry is 20 bytes: the offset in ten digits (more past 10 GB).
    for (const std::uint64_t offset : offsets) {
        char entry[40];
        const std::string_view digits = [&] {
            char* end = std::to_chars(entry + 20, entry + sizeof entry, offset).ptr;
            return std::string_view(entry + 20, static_cast<std::size_t>(end - (entry + 20)));
        }();
        const std::size_t zeros = digits.size() < 10 ? 10 - digits.size() : 0;
        out.clear();
        for (std::size_t i = 0; i < zeros; ++i) out << "0";
        out << digits << " 00000 n \n";
        output.add(out.text());
    }
    out.clear();
    (out << "trailer << /Info ").ref(order.info);
    (out << " /Root ").ref(order.catalog) << " /Size " << static_cast<std::uint64_t>(offsets.size() + 1) << " /ID [";
    output.add(out.text());
    const std::string id = "<" + output.digest() + ">";
    out.clear();
    out << id << id << "] >>\nstartxref\n" << xref << "\n%%EOF\n";
    output.add(out.text());
    return true;
}

}  // namespace

PdfPageBox pdfPageBox(std::int32_t width, std::int32_t height, std::int32_t xResolution, std::int32_t yResolution) {
    const double xDpi = xResolution > 0 ? xResolution : PDF_DEFAULT_DPI;
    const double yDpi = yResolution > 0 ? yResolution : PDF_DEFAULT_DPI;
    PdfPageBox box;
    box.width = width * POINTS_PER_INCH / xDpi;
    box.height = height * POINTS_PER_INCH / yDpi;
    // A page past the readers' largest side keeps its true size with a larger
    // unit (a whole number of points, PDF 1.6). A page below their smallest
    // side (3 units) keeps its true size too: enlarging it would show pixels
    // that are not the image's, or print it at a size it never had; readers
    // that clamp the box then only add white around it.
    const double largest = std::max(box.width, box.height);
    if (largest > MAX_PAGE_UNITS) {
        box.userUnit = std::ceil(largest / MAX_PAGE_UNITS);
        box.width /= box.userUnit;
        box.height /= box.userUnit;
    }
    return box;
}

FileOutcome writePdfDocument(const std::string& path, std::span<const Page> pages, const DocumentOptions& options) {
    if (pages.empty()) return failure("a PDF document needs at least one page");
    FileOutcome outcome;
    CheckedFile file(path);
    if (!file.ready()) return failure("cannot create the PDF document: " + file.error());
    try {
        DocumentPlan plan;
        plan.pages = pages;
        plan.layouts.reserve(pages.size());
        plan.images.reserve(pages.size());
        PageLayouts layouts;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Page& page = pages[i];
            const host::Image& image = page.image;
            if (image.width < 1 || image.height < 1) {
                return failure("page " + std::to_string(i + 1) + ": PDF cannot hold an empty image");
            }
            // A page's size is its pixels over its resolution, written to a
            // ten-thousandth of a point: past MAX_DPI a narrow page could
            // come out with no size at all.
            if (std::string refusal = resolutionRefusal(image, MAX_DPI, "a PDF page"); !refusal.empty()) {
                return failure("page " + std::to_string(i + 1) + ": " + refusal);
            }
            if ((image.xResolution <= 0 || image.yResolution <= 0) && !options.paper) {
                outcome.warnings.push_back("page " + std::to_string(i + 1) + " has no resolution; placed at " +
                                           std::to_string(PDF_DEFAULT_DPI) + " dpi");
            }
            // Pages that are coded again are coded G4.
            const CarryDecision carry = decideCarry(page, CarryTarget::Pdf, Coding::G4);
            const CodedStream* carried = carry.stream;
            recordCarry(outcome, page, carry, carried != nullptr);
            PageImage coded;
            coded.ready = documentStream(page, carried, Coding::G4);
            if (coded.ready != nullptr) {
                coded.coding = coded.ready->coding;
                coded.endMarker = coded.ready->endMarker;
            }
            plan.images.push_back(coded);
            plan.layouts.push_back(layouts.layout(image, options));
            plan.largeUnit = plan.largeUnit || !plan.layouts.back().userUnit.empty();
        }
        plan.contents = layouts.contents();
        const std::time_t made = documentTime();
        std::string unreadDate;
        const std::string created = pdfCreationDate(pages, made, unreadDate);
        if (!unreadDate.empty()) {
            outcome.warnings.push_back(unreadDate + " is not a date; the document is dated by its conversion");
        }
        plan.info = infoDictionary(documentInformation(options.info, pages), made, created);
        // One outline item a bookmark, in order, each opening its page
        // whole; the viewer is asked to show them.
        for (const Bookmark& bookmark : options.outline) {
            if (bookmark.page >= pages.size()) continue;
            plan.itemPages.push_back(bookmark.page);
            plan.itemTitles.push_back(pdfTextString(bookmark.title));
        }
        std::vector<std::uint32_t> contentOfPage;
        contentOfPage.reserve(pages.size());
        for (const PageLayout& layout : plan.layouts) contentOfPage.push_back(layout.content);
        plan.order = pdfObjectOrder(contentOfPage, plan.itemPages);

        PdfOutput output(file);
        std::string pageFailure;
        if (!writeDocument(output, plan, pageFailure)) return failure("cannot write the PDF document: " + pageFailure);
        output.flush();
        if (!file.close()) return failure("cannot write the PDF document: " + file.error());
    } catch (const std::exception& error) {
        return failure(std::string("cannot write the PDF document: ") + error.what());
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace tarn::smptool
