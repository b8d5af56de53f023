// SPDX-License-Identifier: MIT
// The format table's PDF writer. qpdf and the libraries it brings (gnutls
// and its kin, a third of what smptool would load) are needed only to write
// PDF, so the PDF code lives in a plugin of its own, libsmptool_pdf.so,
// loaded on the first PDF written: every other conversion starts without it.
#pragma once

#include <span>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// What the plugin hands over: its writePdfDocument (documents/pdf_document.h).
struct PdfPlugin {
    FileOutcome (*writeDocument)(const std::string& path, std::span<const Page> pages, const DocumentOptions& options);
};

// The plugin's one export, looked up by this name.
#define TARN_PDF_PLUGIN_ENTRY "tarnSmptoolPdfPlugin"

// Writes `pages` as a PDF document through the plugin, with the options'
// document settings; the coding asked for is not used (pages go in as their
// own Group 4 stream or as our Group 4).
FileOutcome writePdf(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages);

}  // namespace tarn::smptool
