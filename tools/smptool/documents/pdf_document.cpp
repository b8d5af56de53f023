// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_document.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>

#include "tools/smptool/documents/carry_decision.h"
#include "tools/smptool/documents/coded_stream.h"
#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

namespace {

constexpr double POINTS_PER_INCH = 72;
// The largest side, in units, that PDF readers accept.
constexpr double MAX_PAGE_UNITS = 14400;
// Sizes are written to a thousandth of a unit: exact enough for any pixel.
constexpr int DECIMALS = 4;

// The time the document is made, or SOURCE_DATE_EPOCH's when it is set (the
// reproducible-builds convention): reruns and shards then write the same
// bytes, since the date is the only thing in the file that is not the pages'.
std::string creationDate() {
    std::time_t now = std::time(nullptr);
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        if (*end == '\0' && seconds >= 0) now = static_cast<std::time_t>(seconds);
    }
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
    return text;
}

QPDFObjectHandle imageObject(QPDF& pdf, const host::Image& image, const CodedStream& coded) {
    QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/K", QPDFObjectHandle::newInteger(codings::codingRow(coded.coding).pdfK));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(image.width));
    parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(image.height));
    // The filter gives 1 for black; /Decode [1 0] below maps that to black
    // in DeviceGray, so that the image's samples are the page's own bits.
    parms.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(true));
    parms.replaceKey("/EncodedByteAlign", QPDFObjectHandle::newBool(false));
    parms.replaceKey("/EndOfBlock", QPDFObjectHandle::newBool(coded.endMarker));

    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
    dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(false));
    dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0]"));
    // qpdf takes the coded bytes straight from the page as it writes them,
    // not from a copy: the pages (and `coded`) outlive the writer.
    const std::vector<std::uint8_t>* bytes = &coded.bytes;
    stream.replaceStreamData(
        [bytes](Pipeline* pipeline) {
            pipeline->write(bytes->data(), bytes->size());
            pipeline->finish();
        },
        QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);
    return stream;
}

QPDFObjectHandle pageObject(QPDF& pdf, const host::Image& image, const CodedStream& coded) {
    const PdfPageBox box = pdfPageBox(image.width, image.height, image.xResolution, image.yResolution);
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", imageObject(pdf, image, coded));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    // The image fills the page: scaled from its unit square to the box.
    const std::string content = "q " + QPDFObjectHandle::newReal(box.width, DECIMALS).unparse() + " 0 0 " +
                                QPDFObjectHandle::newReal(box.height, DECIMALS).unparse() + " 0 0 cm /Im0 Do Q\n";
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, content);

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

FileOutcome writePdfDocument(const std::string& path, std::span<const Page> pages) {
    if (pages.empty()) return failure("a PDF document needs at least one page");
    // qpdf picks its crypto provider (the MD5 of the deterministic /ID) on
    // first use and does so without a lock: pick it once, before writers on
    // several threads of a batch can race to do it.
    static std::once_flag cryptoChosen;
    std::call_once(cryptoChosen, [] { QPDFCryptoProvider::getDefaultProvider(); });
    FileOutcome outcome;
    try {
        // The streams our encoder makes, kept until qpdf has written them
        // (a deque: adding one moves none of the others).
        std::deque<CodedStream> encoded;
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        bool largeUnit = false;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Page& page = pages[i];
            const host::Image& image = page.image;
            if (image.width < 1 || image.height < 1) {
                return failure("page " + std::to_string(i + 1) + ": PDF cannot hold an empty image");
            }
            if (image.xResolution <= 0 || image.yResolution <= 0) {
                outcome.warnings.push_back("page " + std::to_string(i + 1) + " has no resolution; placed at " +
                                           std::to_string(PDF_DEFAULT_DPI) + " dpi");
            }
            // Pages that are coded again are coded G4.
            const CodedStream* coded = decideCarry(page, CarryTarget::Pdf, Coding::G4).stream;
            outcome.pageActions.push_back(carryActionOf(page, coded != nullptr));
            if (coded == nullptr) {
                host::Image scratch;
                const host::Image* pixels = pagePixels(page, scratch);
                if (pixels == nullptr || !encodeG4(*pixels, encoded.emplace_back())) {
                    return failure("page " + std::to_string(i + 1) + ": cannot encode");
                }
                coded = &encoded.back();
            }
            QPDFObjectHandle pageObj = pageObject(pdf, image, *coded);
            largeUnit = largeUnit || pageObj.hasKey("/UserUnit");
            document.addPage(pageObj, false);
        }
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString("smptool " TARN_VERSION));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(creationDate()));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

        QPDFWriter writer(pdf, path.c_str());
        // CCITT streams go out as they are; the small content streams are
        // compressed.
        writer.setStreamDataMode(qpdf_s_compress);
        // The page and image dictionaries go into compressed object streams
        // (PDF 1.5), which keeps a many-page document no larger than the
        // coded data itself needs.
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setMinimumPDFVersion(largeUnit ? "1.6" : "1.5");
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::exception& error) {
        return failure(std::string("cannot write the PDF document: ") + error.what());
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace tarn::smptool
