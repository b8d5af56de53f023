// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/damage_message.h"

namespace tarn::host {

// Row and column are widened to 64 bits before the 1 is added, so the largest 32-bit value cannot
// overflow. Row 0, column 0, byte 0 reads "row 1, column 1, byte offset 0 of the coded data".
std::string damagePlace(const codec::DecodeResult& result) {
    return "row " + std::to_string(static_cast<std::int64_t>(result.row) + 1) + ", column " +
           std::to_string(static_cast<std::int64_t>(result.column) + 1) + ", byte offset " +
           std::to_string(result.byteOffset) + " of the coded data";
}

std::string strictDamage(const codec::DecodeResult& result) {
    switch (result.status) {
        case codec::DecodeStatus::BadCode: return "damaged coded data: an invalid code at " + damagePlace(result);
        case codec::DecodeStatus::RunTooLong:
            return "damaged coded data: a run past the row's end at " + damagePlace(result);
        case codec::DecodeStatus::PrematureEnd:
            // rowsDecoded is a count, so it is printed without the added 1.
            return "the coded data ends after row " + std::to_string(result.rowsDecoded) + " of the image, at " +
                   damagePlace(result);
        // These leave the switch for the empty string below.
        case codec::DecodeStatus::Ok:
        case codec::DecodeStatus::BadArgument:
        case codec::DecodeStatus::NoMemory: break;
    }
    return {};
}

// An empty consequence leaves the message ending at the place, without a dangling "; ".
std::string lenientDamage(const codec::DecodeResult& result, std::string_view consequence) {
    std::string message = "damaged coded data, first at " + damagePlace(result);
    if (!consequence.empty()) message.append("; ").append(consequence);
    return message;
}

}  // namespace tarn::host
