// SPDX-License-Identifier: MIT
// Multi-page TIFF documents through libtiff: one directory per page, each
// with its own size and resolution, in the coding asked for (Group 4 by
// default). A page's own CCITT stream is written as it is when it is of
// that coding; Group 4 pages without one are coded by our encoder, the
// other codings by libtiff.
#pragma once

#include <span>
#include <string>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// The outcome's pageActions tell, page by page, whether its stream was
// copied. A page turned upright by its reader is never carried. The
// options' document information goes into every page's tags.
FileOutcome writeTiffDocument(const std::string& path, std::span<const Page> pages, const WriteOptions& options);

}  // namespace tarn::smptool
