// SPDX-License-Identifier: MIT
// Text in the JSON smptool writes (`info --json`, `--report`), which must
// be valid UTF-8 whatever bytes a file name holds: a name that is not UTF-8
// is shown with U+FFFD for each byte that does not fit, and a second field
// gives its exact bytes in hexadecimal, so that no two names come out the
// same and a reader can rebuild the name.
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

// `"name": "..."` for a text that may hold any bytes (a path), followed by
// `, "name_bytes": "<hex>"` when it is not well-formed UTF-8. Every JSON
// field smptool writes of a name goes through here.
std::string jsonTextFields(const std::string& name, const std::string& text);

}  // namespace tarn::smptool
