// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/image_files.h"

#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

// Sends reads and writes to the functions in the format table after refusing requests the format
// cannot meet. readPages() and writePages() do the checks; readImage() and writeImage() wrap them
// for one page. On success readPages() has added at least one page, which readImage() relies on
// when it takes the front one.
FileOutcome readPages(const host::FilterModule& module, const std::string& path, ImageFormat format,
                      const ReadOptions& options, std::vector<Page>& pages) {
    const FormatInfo& info = formatInfo(format);
    // Tested before the null check, because a format missing from the build has a null reader too
    // and would get the wrong message.
    if (!info.available) return failure(notInThisBuild(format));
    if (info.read == nullptr) return failure(notReadable(format));
    // A format of one page has no page 2: asked for, it is an error, never
    // the first page in its place.
    if (!info.multiPage && options.page > 1) return failure(pageMissing(options.page, 1));
    // Read into a list of its own, so that a failure part way leaves the caller's pages as they
    // were.
    std::vector<Page> read;
    FileOutcome outcome = info.read(module, path, options, read);
    if (outcome.ok && read.empty()) return failure("the file holds no page");
    if (outcome.ok)
        pages.insert(pages.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return outcome;
}

FileOutcome writePages(const host::FilterModule& module, const std::string& path, ImageFormat format,
                       const WriteOptions& options, std::span<const Page> pages) {
    const FormatInfo& info = formatInfo(format);
    if (!info.available || info.write == nullptr) return failure(notInThisBuild(format));
    // The netpbm writers take pages.front() without looking, so an empty span has to stop here.
    if (pages.empty()) return failure("there is no page to write");
    if (pages.size() > 1 && !info.multiPage) {
        return failure(std::string(formatName(format)) + " holds one page; there are " + std::to_string(pages.size()));
    }
    return info.write(module, path, options, pages);
}

FileOutcome readImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                      const ReadOptions& options, host::Image& image) {
    std::vector<Page> pages;
    FileOutcome outcome = readPages(module, path, format, options, pages);
    if (outcome.ok) image = std::move(pages.front().image);
    return outcome;
}

FileOutcome writeImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                       const WriteOptions& options, const host::Image& image) {
    const Page page{image, std::nullopt, false};
    return writePages(module, path, format, options, std::span<const Page>(&page, 1));
}

}  // namespace tarn::smptool
