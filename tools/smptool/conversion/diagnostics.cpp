// SPDX-License-Identifier: MIT
#include "tools/smptool/conversion/diagnostics.h"

namespace tarn::smptool {

namespace {

constexpr std::string_view PROGRAM = "smptool: ";

// Takes a line without its newline and adds it here, so the builders below can return text that is
// also usable elsewhere. Writing by length keeps a NUL byte from cutting the line.
void writeLine(std::FILE* to, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
}

}  // namespace

std::string diagnosticLine(std::string_view subject, std::string_view text) {
    // PROGRAM already ends in ": ", so only the second separator is added: "a.smp" and "is empty"
    // give "smptool: a.smp: is empty".
    std::string line(PROGRAM);
    line.append(subject).append(": ").append(text);
    return line;
}

std::string diagnosticLine(std::string_view text) { return std::string(PROGRAM).append(text); }

std::string warningLine(std::string_view text) { return std::string(PROGRAM).append("warning: ").append(text); }

void tell(std::FILE* to, std::string_view subject, std::string_view text) {
    writeLine(to, diagnosticLine(subject, text));
}

void tell(std::FILE* to, std::string_view text) { writeLine(to, diagnosticLine(text)); }

void warn(std::FILE* to, std::string_view text) { writeLine(to, warningLine(text)); }

}  // namespace tarn::smptool
