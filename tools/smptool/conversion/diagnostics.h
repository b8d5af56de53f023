// SPDX-License-Identifier: MIT
// smptool's one way to talk to a person: every diagnostic is one line,
// "smptool: SUBJECT: TEXT" (the subject a file, a folder or an option the
// user gave) or "smptool: TEXT", and warnings say so after the program's
// name. Nothing else in smptool builds such a line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarn::smptool {

// The line, without its newline.
std::string diagnosticLine(std::string_view subject, std::string_view text);
std::string diagnosticLine(std::string_view text);
std::string warningLine(std::string_view text);

// Writes the line and a newline to `to`.
void tell(std::FILE* to, std::string_view subject, std::string_view text);
void tell(std::FILE* to, std::string_view text);
void warn(std::FILE* to, std::string_view text);

}  // namespace tarn::smptool
