// SPDX-License-Identifier: MIT
// The document smptool's PDF writer wrote through qpdf's QPDFWriter, kept
// here, as it was, as the oracle of our own writer's bytes: both must write
// the same file for every input and option (pdf_writer_oracle_tests.cpp).
#include "smptool/qpdf_pdf_document.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tools/smptool/documents/document_date.h"
#include "tools/smptool/documents/document_digest.h"
#include "tools/smptool/documents/document_info.h"
#include "tools/smptool/documents/document_pages.h"
#include "tools/smptool/documents/pdf_document.h"
#include "tools/smptool/output/checked_file.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/coded_stream.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::test {

using namespace smptool;

namespace {

// Sizes are written to four decimals, a ten-thousandth of a unit: exact
// enough for any pixel (pdfinfo shows sizes to a hundredth).
constexpr int DECIMALS = 4;

QPDFObjectHandle imageObject(QPDF& pdf, const host::Image& image, Coding coding, bool endMarker,
                             std::function<void(Pipeline*)> provider) {
    // The filter's parameters as tiff2pdf and img2pdf write them: white is
    // zero (/BlackIs1 false, the default), so the filter's output is already
    // DeviceGray's (0 black) and no /Decode inverts it. Tools that re-encode
    // images (Ghostscript's PDF/A step) keep a /Decode and invert the
    // pixels, which costs size; an inverted form gains nothing. Parameters
    // at their default values are left out; /Columns and /Rows are always
    // written, as both tools do, since some readers take no default for them.
    QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
    const std::int32_t k = codings::codingRow(coding).pdfK;
    if (k != 0) parms.replaceKey("/K", QPDFObjectHandle::newInteger(k));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(image.width));
    parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(image.height));
    if (!endMarker) parms.replaceKey("/EndOfBlock", QPDFObjectHandle::newBool(false));

    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
    stream.replaceStreamData(std::move(provider), QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);
    return stream;
}

// The image's data as qpdf writes it (qpdf asks for it only then, page by
// page): a stream the page already has is copied from the page, not from a
// copy (the pages outlive the writer); a page still to be coded is coded
// there and its stream let go once written, so that only the page being
// written is ever coded in memory here.
std::function<void(Pipeline*)> imageData(const Page& page, const CodedStream* ready, std::size_t index,
                                         const CheckedFile& file) {
    if (ready != nullptr) {
        return [ready](Pipeline* pipeline) {
            pipeline->write(ready->bytes.data(), ready->bytes.size());
            pipeline->finish();
        };
    }
    return [&page, index, &file](Pipeline* pipeline) {
        // Once the file has failed, the document will not be kept: pages
        // still to come are not coded for nothing.
        if (!file.ready()) {
            pipeline->finish();
            return;
        }
        host::Image scratch;
        const host::Image* pixels = pagePixels(page, scratch);
        CodedStream coded;
        if (pixels == nullptr || !encodeG4(*pixels, coded)) {
            throw std::runtime_error("page " + std::to_string(index + 1) + " cannot be coded");
        }
        pipeline->write(coded.bytes.data(), coded.bytes.size());
        pipeline->finish();
    };
}

// What qpdf writes for each half of a static /ID, as it writes it (one
// hexadecimal PDF string): found once from a document of its own, so that
// it is qpdf's, whatever its version.
const std::string& staticIdText() {
    static const std::string text = [] {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setStaticID(true);
        writer.write();
        std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        const std::string bytes(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
        const std::size_t id = bytes.find("/ID [");
        const std::size_t open = id == std::string::npos ? id : bytes.find('<', id);
        const std::size_t close = open == std::string::npos ? open : bytes.find('>', open);
        if (close == std::string::npos) throw std::runtime_error("qpdf wrote no /ID");
        return bytes.substr(open, close + 1 - open);
    }();
    return text;
}

// The end of qpdf's pipelines: qpdf's own file output checks its writes but
// not the flush and close at the end, so the last part of a document that
// did not fit on the disk was lost in silence. Here every write and the
// close are checked (CheckedFile), in buffers of stdio's kind of size. qpdf
// finishes its pipelines from destructors, where an exception ends the
// process: a failure is kept by the file instead, the rest of the document
// is let go, and the writer asks the file once qpdf is done.
//
// The document's /ID is made here too: qpdf writes its static /ID, each
// half in one write after everything else but the end of the trailer; the
// digest of all the bytes before it takes its place, the same length, so
// that no offset moves.
class CheckedFilePipeline : public Pipeline {
public:
    explicit CheckedFilePipeline(CheckedFile& file)
        : Pipeline("PDF document", nullptr), file_(file), placeholder_(staticIdText()) {
        buffer_.reserve(BUFFER);
    }

    void write(unsigned char const* data, size_t len) override {
        if (!file_.ready()) return;
        if (len == placeholder_.size() && std::memcmp(data, placeholder_.data(), len) == 0) {
            if (id_.empty()) id_ = "<" + digest_.hex() + ">";
            ++idsWritten_;
            append(reinterpret_cast<const unsigned char*>(id_.data()), id_.size());
            return;
        }
        if (id_.empty()) digest_.add(data, len);
        append(data, len);
    }

    void finish() override { flush(); }

    // Whether both halves of the /ID were made here.
    bool idWritten() const { return idsWritten_ == 2; }

private:
    static constexpr std::size_t BUFFER = 1 << 16;

    void append(unsigned char const* data, size_t len) {
        if (buffer_.size() + len > BUFFER) {
            flush();
            if (len >= BUFFER) {
                file_.write(data, len);
                return;
            }
        }
        buffer_.insert(buffer_.end(), data, data + len);
    }

    void flush() {
        if (!buffer_.empty()) file_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    CheckedFile& file_;
    const std::string& placeholder_;
    std::vector<unsigned char> buffer_;
    DocumentDigest digest_;
    std::string id_;
    int idsWritten_ = 0;
};

std::string number(double value) { return QPDFObjectHandle::newReal(value, DECIMALS).unparse(); }

// Pages drawn alike share one content stream (each names its own image
// /Im0): a document of equal pages keeps one, not one a page.
using ContentStreams = std::map<std::string, QPDFObjectHandle>;

QPDFObjectHandle pageObject(QPDF& pdf, const host::Image& image, QPDFObjectHandle imageStream,
                            const DocumentOptions& options, ContentStreams& shared) {
    const PdfPageBox trueSize = pdfPageBox(image.width, image.height, image.xResolution, image.yResolution);
    PdfPageBox box = trueSize;
    ImagePlacement placed{0, 0, box.width, box.height};
    if (options.paper) {
        // On paper the image keeps its true size in points, then fits.
        box = PdfPageBox{options.paper->width, options.paper->height, 1};
        placed = placeImage(trueSize.width * trueSize.userUnit, trueSize.height * trueSize.userUnit, *options.paper,
                            options.fit.value_or(PageFit::Into));
    }
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", imageStream);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    // The image is drawn from its unit square into its place on the page.
    // Paper shows white where the image leaves it free, and cuts what fill
    // puts past its edges.
    const std::string content = "q " + number(placed.width) + " 0 0 " + number(placed.height) + " " + number(placed.x) +
                                " " + number(placed.y) + " cm /Im0 Do Q\n";
    auto [known, fresh] = shared.try_emplace(content);
    if (fresh) known->second = QPDFObjectHandle::newStream(&pdf, content);
    QPDFObjectHandle contents = known->second;

    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                     QPDFObjectHandle::newReal(box.width, DECIMALS),
                                     QPDFObjectHandle::newReal(box.height, DECIMALS)}));
    if (box.userUnit != 1) page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(box.userUnit, DECIMALS));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    return pdf.makeIndirectObject(page);
}

// The document information dictionary: what the person gave and what the
// inputs said (documents/document_info.h), in PDFDocEncoding where the text
// fits it and UTF-16 otherwise (qpdf chooses), and the dates: created when
// the first dated page was scanned, else when it is made; modified when it
// is made (now, or SOURCE_DATE_EPOCH's).
QPDFObjectHandle infoDictionary(QPDF& pdf, const DocumentInfo& given, std::time_t made, const std::string& created) {
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"/Title", &given.title},
                                     {"/Author", &given.author},
                                     {"/Subject", &given.subject},
                                     {"/Keywords", &given.keywords},
                                     {"/Creator", &given.creator}}) {
        if (!value->empty()) info.replaceKey(key, QPDFObjectHandle::newUnicodeString(*value));
    }
    info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString("smptool " TARN_VERSION));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(created));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate(made)));
    return pdf.makeIndirectObject(info);
}

// One outline item a bookmark, in order, each opening its page whole; the
// viewer is asked to show them.
void addOutline(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages, const std::vector<Bookmark>& bookmarks) {
    std::vector<QPDFObjectHandle> items;
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (const Bookmark& bookmark : bookmarks) {
        if (bookmark.page >= pages.size()) continue;
        QPDFObjectHandle item = QPDFObjectHandle::newDictionary();
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(bookmark.title));
        item.replaceKey("/Parent", root);
        item.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     pages[bookmark.page], QPDFObjectHandle::newName("/Fit")}));
        items.push_back(pdf.makeIndirectObject(item));
    }
    if (items.empty()) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
        if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
    }
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    root.replaceKey("/First", items.front());
    root.replaceKey("/Last", items.back());
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    pdf.getRoot().replaceKey("/Outlines", root);
    pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

}  // namespace

FileOutcome writePdfDocumentThroughQpdf(const std::string& path, std::span<const Page> pages,
                                        const DocumentOptions& options) {
    if (pages.empty()) return failure("a PDF document needs at least one page");
    // qpdf picks its crypto provider on first use (its MD5 for an /ID) and
    // does so without a lock: pick it once, before writers on several
    // threads of a batch can race to do it; find its static /ID once too.
    static std::once_flag qpdfReady;
    std::call_once(qpdfReady, [] {
        QPDFCryptoProvider::getDefaultProvider();
        staticIdText();
    });
    FileOutcome outcome;
    CheckedFile file(path);
    if (!file.ready()) return failure("cannot create the PDF document: " + file.error());
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        std::vector<QPDFObjectHandle> pageObjects;
        ContentStreams contents;
        bool largeUnit = false;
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
            const CodedStream* ready = documentStream(page, carried, Coding::G4);
            const Coding coding = ready != nullptr ? ready->coding : Coding::G4;
            const bool endMarker = ready != nullptr ? ready->endMarker : true;  // our G4 ends in EOFB
            QPDFObjectHandle pageObj =
                pageObject(pdf, image, imageObject(pdf, image, coding, endMarker, imageData(page, ready, i, file)),
                           options, contents);
            largeUnit = largeUnit || pageObj.hasKey("/UserUnit");
            document.addPage(pageObj, false);
            pageObjects.push_back(pageObj);
        }
        const std::time_t made = documentTime();
        std::string unreadDate;
        const std::string created = pdfCreationDate(pages, made, unreadDate);
        if (!unreadDate.empty()) {
            outcome.warnings.push_back(unreadDate + " is not a date; the document is dated by its conversion");
        }
        pdf.getTrailer().replaceKey("/Info",
                                    infoDictionary(pdf, documentInformation(options.info, pages), made, created));
        addOutline(pdf, pageObjects, options.outline);

        CheckedFilePipeline output(file);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&output);
        // Every stream goes out as it is: the CCITT images, and the content
        // streams, a few dozen bytes that Flate would hardly shrink. Nor do
        // the dictionaries go into compressed object streams: a zlib stream
        // set up for each of these cost more of a fax page's conversion
        // than the half a percent they saved of its file.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.setMinimumPDFVersion(largeUnit ? "1.6" : "1.5");
        // The /ID is the document's digest, made as it is written (above).
        writer.setStaticID(true);
        writer.write();
        if (!file.close()) return failure("cannot write the PDF document: " + file.error());
        if (!output.idWritten()) return failure("cannot write the PDF document: qpdf wrote no /ID where it is made");
    } catch (const std::exception& error) {
        return failure(std::string("cannot write the PDF document: ") + error.what());
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace tarn::test
