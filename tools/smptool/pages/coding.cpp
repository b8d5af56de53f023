// SPDX-License-Identifier: MIT
#include "tools/smptool/pages/coding.h"

namespace tarn::smptool {

// Copies each row's name out of the shared codings table into strings the caller owns.
std::vector<std::string> codingNames() {
    std::vector<std::string> names;
    for (const codings::CodingRow& row : codings::CODINGS) names.emplace_back(row.name);
    return names;
}

}  // namespace tarn::smptool
