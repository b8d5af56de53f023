// SPDX-License-Identifier: MIT
// smptool's exit statuses.
#pragma once

namespace tarn::smptool {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_SOME_FAILED = 1;  // some input could not be converted or described
constexpr int EXIT_USAGE = 2;        // the command line is wrong
constexpr int EXIT_INTERRUPTED = 130;

}  // namespace tarn::smptool
