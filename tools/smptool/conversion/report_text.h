// SPDX-License-Identifier: MIT
// File names in JSON text that must be valid UTF-8 whatever bytes the
// names hold (page_report.h says how a reader gets the bytes back).
#pragma once

#include <string>

namespace tarn::smptool {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates
// (U+D800 to U+DFFF), nothing past U+10FFFF, no cut sequences.
bool isWellFormedUtf8(const std::string& text);

// `text` as a quoted JSON string: UTF-8 kept, quotes, backslashes and
// control characters escaped, and every byte that is not part of
// well-formed UTF-8 shown as U+FFFD.
std::string jsonText(const std::string& text);

// The bytes in lower-case hexadecimal, two digits a byte.
std::string hexBytes(const std::string& text);

}  // namespace tarn::smptool
