// SPDX-License-Identifier: MIT
// smptool's PDF document as qpdf's QPDFWriter wrote it before smptool wrote
// its own: the oracle whose bytes the writer's must equal.
#pragma once

#include <span>
#include <string>

#include "tools/smptool/pages/format_io.h"

namespace tarn::test {

// As smptool::writePdfDocument, through a qpdf object graph and QPDFWriter.
smptool::FileOutcome writePdfDocumentThroughQpdf(const std::string& path, std::span<const smptool::Page> pages,
                                                 const smptool::DocumentOptions& options = {});

}  // namespace tarn::test
