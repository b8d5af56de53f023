// SPDX-License-Identifier: MIT
// The fax pages the archive benchmarks convert: `count` different text pages
// of 1728 x 2292 pixels at 204 x 196 dpi, as host images, the same in every
// run.
#pragma once

#include <vector>

#include "toolkit/hostlib/image.h"

namespace tarn::bench {

std::vector<host::Image> faxArchivePages(int count);

}  // namespace tarn::bench
