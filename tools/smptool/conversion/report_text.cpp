// SPDX-License-Identifier: MIT
#include "tools/smptool/conversion/report_text.h"

#include <cstdio>

namespace tarn::smptool {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the
// byte there does not start one (Unicode's table of well-formed byte
// sequences: the second byte's range depends on the first).
std::size_t sequenceAt(const std::string& text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;  // continuation bytes, C0, C1 and F5 to FF never start one
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool isWellFormedUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string jsonText(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted.append(text, i, length);
        }
        i += length;
    }
    return quoted + "\"";
}

std::string hexBytes(const std::string& text) {
    std::string digits;
    digits.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        digits += "0123456789abcdef"[byte >> 4];
        digits += "0123456789abcdef"[byte & 15];
    }
    return digits;
}

std::string jsonTextFields(const std::string& name, const std::string& text) {
    std::string fields = jsonText(name) + ": " + jsonText(text);
    if (!isWellFormedUtf8(text)) fields += ", " + jsonText(name + "_bytes") + ": \"" + hexBytes(text) + "\"";
    return fields;
}

}  // namespace tarn::smptool
