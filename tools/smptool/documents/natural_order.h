// SPDX-License-Identifier: MIT
// The natural order of file names, as people number pages: runs of digits
// compare by their value ("p2" before "p10"), everything else by its bytes.
#pragma once

#include <string_view>

namespace tarn::smptool {

// True when `a` comes before `b`. Equal values with different spellings
// ("p02", "p2") fall back to the plain byte order, so the order is total.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace tarn::smptool
