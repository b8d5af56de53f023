// SPDX-License-Identifier: MIT
#include "bench/fax_archive_pages.h"

#include <algorithm>

#include "bench/bench_images.h"

namespace tarn::bench {

// Draws each page with makeTextPage, whose last argument is 100 for the first page, 101 for the
// second and so on, so a page's content does not depend on `count`, then copies it into a host
// image.
std::vector<host::Image> faxArchivePages(int count) {
    std::vector<host::Image> pages;
    for (int p = 0; p < count; ++p) {
        const Page page = makeTextPage("fax", 1728, 2292, 1.0, 100 + static_cast<std::uint32_t>(p));
        host::Image image = host::Image::blank(page.width, page.height);
        image.xResolution = 204;
        image.yResolution = 196;
        for (std::int32_t y = 0; y < page.height; ++y) std::copy_n(page.row(y), page.stride(), image.row(y));
        pages.push_back(std::move(image));
    }
    return pages;
}

}  // namespace tarn::bench
