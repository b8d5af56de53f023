// SPDX-License-Identifier: MIT
// The codings of the formats that offer a choice (SMP and TIFF) and the
// names the command line gives them, from the table of codings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/codings/codings.h"

namespace tarn::smptool {

using codings::Coding;
using codings::codingFromName;

// "none", "g3", "g3-2d", "g4", "packbits".
inline const char* codingName(Coding coding) { return codings::codingRow(coding).name; }

// Every coding's name, in the table's order.
std::vector<std::string> codingNames();

}  // namespace tarn::smptool
