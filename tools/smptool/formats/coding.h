// SPDX-License-Identifier: MIT
// How the pixels are coded in the formats that offer a choice (SMP and
// TIFF), and the names the command line gives the codings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::smptool {

enum class Coding { None, G3_1D, G3_2D, G4, PackBits };

// "none", "g3", "g3-2d", "g4", "packbits".
const char* codingName(Coding coding);
// The coding of a name, any case; nothing for a name that is not one, so
// that a caller refuses it rather than choosing a coding of its own.
std::optional<Coding> codingFromName(std::string_view name);
// Every coding's name, in the order above.
std::vector<std::string> codingNames();

}  // namespace tarn::smptool
