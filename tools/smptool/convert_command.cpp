// SPDX-License-Identifier: MIT
#include "tools/smptool/convert_command.h"

#include <cstdio>

#include "tools/smptool/convert_file.h"
#include "tools/smptool/exit_status.h"

namespace tarn::smptool {

int runConvert(const host::FilterModule& module, const ConvertOptions& options, std::FILE* messages) {
    const std::optional<ImageFormat> from = options.from ? options.from : formatFromPath(options.input);
    const std::optional<ImageFormat> to = options.to ? options.to : formatFromPath(options.output);
    for (const auto& [format, path, flag] : {std::tuple{from, options.input, "--from"}, {to, options.output, "--to"}}) {
        if (!format) {
            std::fprintf(messages, "smptool: %s: unknown format; name it with %s (%s)\n", path.c_str(), flag,
                         availableFormatNames().c_str());
            return EXIT_USAGE;
        }
        if (!formatAvailable(*format)) {
            std::fprintf(messages, "smptool: %s: %s\n", path.c_str(), notInThisBuild(*format).c_str());
            return EXIT_USAGE;
        }
    }
    const ConvertJob job{options.input, *from, options.output, *to, true};
    const ConvertResult result = convertFile(module, job, options.read, options.write);
    for (const std::string& warning : result.warnings)
        std::fprintf(messages, "smptool: warning: %s\n", warning.c_str());
    if (result.status != ConvertStatus::Converted) {
        std::fprintf(messages, "smptool: %s: %s\n", result.failedPath.c_str(), result.message.c_str());
        return EXIT_SOME_FAILED;
    }
    return EXIT_DONE;
}

}  // namespace tarn::smptool
