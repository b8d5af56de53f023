// SPDX-License-Identifier: MIT
// smptool's convert and batch commands run as the command line runs them,
// through the built module, with what they say captured.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "smptool/captured_output.h"
#include "support/module_fixture.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/convert_command.h"

namespace tarn::test {

// A command's exit status and every line it said.
struct CommandRun {
    int status;
    std::string messages;
};

inline CommandRun runConvertCommand(const smptool::ConvertOptions& options, std::FILE* in = stdin,
                                    std::FILE* out = stdout) {
    CapturedOutput messages;
    const int status = smptool::runConvert(builtModule(), options, messages.stream(), in, out);
    return {status, messages.text()};
}

inline CommandRun runBatchCommand(const smptool::BatchCommandOptions& options) {
    CapturedOutput messages;
    const int status = smptool::runBatchCommand(builtModule(), options, messages.stream());
    return {status, messages.text()};
}

// The action (copied, recoded, ...) of a --report file's last line: each run
// adds its lines to the report.
inline std::string reportedAction(const std::string& report) {
    std::ifstream file(report);
    std::string line;
    for (std::string next; std::getline(file, next);) line = next;
    const std::string key = "\"action\": \"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return "none in: " + line;
    const std::size_t begin = at + key.size();
    return line.substr(begin, line.find('"', begin) - begin);
}

}  // namespace tarn::test
