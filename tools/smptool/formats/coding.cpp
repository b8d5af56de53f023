// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/coding.h"

#include <algorithm>
#include <cctype>

namespace tarn::smptool {

namespace {

// Translates between codings and their command-line names by scanning one small table in both
// directions, so a new coding needs one new row and the lookups and the list of names follow.
struct CodingRow {
    Coding coding;
    const char* name;
};

// codingNames() lists the rows as they stand here, so their order must stay that of the enum.
constexpr CodingRow CODINGS[] = {{Coding::None, "none"},
                                 {Coding::G3_1D, "g3"},
                                 {Coding::G3_2D, "g3-2d"},
                                 {Coding::G4, "g4"},
                                 {Coding::PackBits, "packbits"}};

// The four-iterator std::equal compares lengths too, so "g3" does not match "g3-2d".
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

const char* codingName(Coding coding) {
    for (const CodingRow& row : CODINGS) {
        if (row.coding == coding) return row.name;
    }
    return "?";
}

std::optional<Coding> codingFromName(std::string_view name) {
    for (const CodingRow& row : CODINGS) {
        if (sameIgnoringCase(name, row.name)) return row.coding;
    }
    return std::nullopt;
}

std::vector<std::string> codingNames() {
    std::vector<std::string> names;
    for (const CodingRow& row : CODINGS) names.emplace_back(row.name);
    return names;
}

}  // namespace tarn::smptool
