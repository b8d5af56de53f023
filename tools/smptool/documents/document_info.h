// SPDX-License-Identifier: MIT
// What a document says about itself, from what the person asked for and
// what its inputs said about their pages (pages/page_metadata.h): the
// information a PDF holds once for the whole document and its creation
// date, and the text tags each page of a TIFF keeps. What the command line
// gives always wins over what an input says.
#pragma once

#include <ctime>
#include <span>
#include <string>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// A PDF's information, mapped as tiff2pdf maps a TIFF's: DocumentName the
// title, ImageDescription the subject, Artist the author, Software the
// creator; the input's text as UTF-8 (pages/page_metadata.h). For each
// field the person left empty, the first page (in the document's order)
// that has one gives it. A document joined from several inputs so takes
// its first input's words where it has them, which is what a title or an
// author means for a bundle of scans put together in order, and a page
// without any (an SMP input, which keeps none) takes nothing away.
DocumentInfo documentInformation(const DocumentInfo& given, std::span<const Page> pages);

// When the document was created, in PDF's form: the first page's scan date
// that reads as a date (its DateTime, kept whatever SOURCE_DATE_EPOCH says:
// it is the page's own fact), else `made`. `unreadDate` names the first
// page whose date could not be read, as "page 2's DateTime "..."", when no
// page's could be and one had a date at all (empty otherwise), so that the
// writer can say why the scan's date is not the document's.
std::string pdfCreationDate(std::span<const Page> pages, std::time_t made, std::string& unreadDate);

// The text tags of one page of a TIFF document, as tiffcp keeps them: the
// page's own, with the person's title (DocumentName), author (Artist) and
// subject (ImageDescription) over them; the page's DateTime, or `made`'s
// where it has none; its Software, or ours where it has none.
PageMetadata tiffPageTags(const DocumentInfo& given, const PageMetadata& page, std::time_t made);

}  // namespace tarn::smptool
