// SPDX-License-Identifier: MIT
// The system's reason for the last failed call, in its own words: errno's
// text, or on Windows GetLastError's message without its closing full stop.
#pragma once

#include <string>

namespace tarn::smptool {

std::string systemError();

}  // namespace tarn::smptool
