// SPDX-License-Identifier: MIT
#include "tools/smptool/pages/page_metadata.h"

#include <cstdint>

namespace tarn::smptool {

namespace {

// Whether `bytes` is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate, nothing past U+10FFFF.
bool isUtf8(std::string_view bytes) {
    // Each turn consumes one whole sequence, so `i` always rests on a lead byte. E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC, and moves on by three.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t smallest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
            smallest = 0x10000;
        } else {
            // Bytes 80 to BF cannot lead, C0 and C1 could only start overlong forms, and F5
            // upwards would pass U+10FFFF.
            return false;
        }
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800, ED A0 80
        // to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string utf8Text(std::string_view bytes) {
    // The choice covers the whole field: one malformed byte makes every byte Latin-1, including
    // sequences that are valid by themselves.
    if (isUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // The top two bits go in the first byte and the low six in the second: E9 becomes C3
            // A9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

}  // namespace tarn::smptool
