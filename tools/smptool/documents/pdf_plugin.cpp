// SPDX-License-Identifier: MIT
// libsmptool_pdf.so: the PDF writer, with qpdf, for smptool to load when it
// first writes a PDF.
#include "abi/toolkit_abi.h"
#include "tools/smptool/documents/pdf_document.h"
#include "tools/smptool/documents/pdf_writer.h"

extern "C" TARN_EXPORT const tarn::smptool::PdfPlugin* tarnSmptoolPdfPlugin() {
    static const tarn::smptool::PdfPlugin plugin{tarn::smptool::writePdfDocument};
    return &plugin;
}
