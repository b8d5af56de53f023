// SPDX-License-Identifier: MIT
// Reading and writing a file of any format smptool knows, through the
// format table: the documents' pages, and one-page shorthands.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/format_table.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// The pages of `path`: a multi-page TIFF file's --page one, or with
// ReadOptions::allPages every page, else its first (or, with
// ReadOptions::singlePageOnly, a failure when it holds several).
FileOutcome readPages(const host::FilterModule& module, const std::string& path, ImageFormat format,
                      const ReadOptions& options, std::vector<Page>& pages);
// Writes `path` directly; callers that must never leave a partial file
// write to a temporary name and publish it (see output_file.h). A one-page
// format refuses more pages than one.
FileOutcome writePages(const host::FilterModule& module, const std::string& path, ImageFormat format,
                       const WriteOptions& options, std::span<const Page> pages);

// The first page's image, for callers that handle single pages.
FileOutcome readImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                      const ReadOptions& options, host::Image& image);
FileOutcome writeImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                       const WriteOptions& options, const host::Image& image);

}  // namespace tarn::smptool
