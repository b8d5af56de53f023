// SPDX-License-Identifier: MIT
// Whether the document options given can act on an output format: paper and
// bookmarks only in PDF, the document's information in PDF and TIFF (the
// fields TIFF has tags for), resolutions wherever a format keeps one. An
// option that would do nothing is refused before any file is read.
#pragma once

#include <string>

#include "tools/smptool/formats/format_table.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// Why an option given in `options` cannot act on `to`, in words; empty when
// every one can.
std::string documentOptionRefusal(const WriteOptions& options, ImageFormat to);

}  // namespace tarn::smptool
