// SPDX-License-Identifier: MIT
#include "tools/smptool/output/system_error.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarn::smptool {

// Call it directly after the failed call: any system call in between, even a close, may replace
// the error code.
std::string systemError() {
#ifdef _WIN32
    char text[256] = "";
    // Without IGNORE_INSERTS, a message holding %1 would need arguments that are not passed here.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
#else
    return std::strerror(errno);
#endif
}

}  // namespace tarn::smptool
