// SPDX-License-Identifier: MIT
// Readying the pages of one input for the output as soon as they are read:
// the resolution asked for, and, for a document that codes its pages as
// Group 4 (PDF; TIFF in G4), each page that will not be carried coded now
// and its rows let go. A document of any length then holds coded pages (a
// few tens of kilobytes each) rather than pixels (a megabyte an A4 page),
// and the inputs' reading threads do the coding side by side.
#pragma once

#include <vector>

#include "tools/smptool/pages/format_io.h"
#include "tools/smptool/pages/image_format.h"

namespace tarn::smptool {

// One page readied so (preparePages does it to each); false when it cannot
// be coded. Readying a page twice changes nothing.
bool preparePage(Page& page, ImageFormat to, const WriteOptions& options);

// False only when a page cannot be coded (memory ran out, or its stream,
// already proven, does not decode): `failedPage` then gives it, from 0.
bool preparePages(std::vector<Page>& pages, ImageFormat to, const WriteOptions& options, std::size_t& failedPage);

// The stream a document writer puts in for a page: the page's own when it is
// carried, else the one made as it was read; null when it must be coded now.
const CodedStream* documentStream(const Page& page, const CodedStream* carried, Coding coding);

}  // namespace tarn::smptool
