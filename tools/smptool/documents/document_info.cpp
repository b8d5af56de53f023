// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/document_info.h"

#include <algorithm>
#include <optional>

#include "tools/smptool/documents/document_date.h"

namespace tarn::smptool {

namespace {

// The first page's `field` that is not empty, as UTF-8.
std::string firstOf(std::span<const Page> pages, std::string PageMetadata::*field) {
    for (const Page& page : pages) {
        // The raw text decides whether a page has the field; only the one chosen is converted to
        // UTF-8.
        if (!(page.metadata.*field).empty()) return utf8Text(page.metadata.*field);
    }
    return {};
}

void fillFrom(std::string& value, std::span<const Page> pages, std::string PageMetadata::*field) {
    if (value.empty()) value = firstOf(pages, field);
}

// Devices that keep no clock write a date of zeros ("0000:00:00 00:00:00")
// or blanks: no date at all, not one that could not be read.
bool saysNoDate(const std::string& text) {
    // An empty string passes too, since all_of holds for no characters, so a page without a
    // DateTime is skipped like one of zeros.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == ':' || c == ' '; });
}

}  // namespace

// Each field is searched for separately: the title may come from page 1 and the author from page
// 3. Keywords have no page tag to fall back on and stay as given.
DocumentInfo documentInformation(const DocumentInfo& given, std::span<const Page> pages) {
    DocumentInfo info = given;
    fillFrom(info.title, pages, &PageMetadata::documentName);
    fillFrom(info.subject, pages, &PageMetadata::imageDescription);
    fillFrom(info.author, pages, &PageMetadata::artist);
    fillFrom(info.creator, pages, &PageMetadata::software);
    return info;
}

std::string pdfCreationDate(std::span<const Page> pages, std::time_t made, std::string& unreadDate) {
    // Cleared first so that the early return below cannot leave a caller's old text in place.
    unreadDate.clear();
    std::string firstUnread;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string& text = pages[i].metadata.dateTime;
        if (saysNoDate(text)) continue;
        // Returning here drops any earlier unread date: with "unknown" on page 1 and a readable
        // date on page 2, page 2's is used and nothing is reported.
        if (const std::optional<CalendarTime> time = readTiffDate(text)) return pdfDate(*time);
        if (firstUnread.empty())
            firstUnread = "page " + std::to_string(i + 1) + "'s DateTime \"" + utf8Text(text) + "\"";
    }
    unreadDate = firstUnread;
    return pdfDate(made);
}

PageMetadata tiffPageTags(const DocumentInfo& given, const PageMetadata& page, std::time_t made) {
    PageMetadata tags = page;
    if (!given.title.empty()) tags.documentName = given.title;
    if (!given.author.empty()) tags.artist = given.author;
    if (!given.subject.empty()) tags.imageDescription = given.subject;
    // Here the page's own value wins, and only empty text is replaced.
    if (tags.dateTime.empty()) tags.dateTime = tiffDate(made);
    if (tags.software.empty()) tags.software = "smptool " TARN_VERSION;
    return tags;
}

}  // namespace tarn::smptool
