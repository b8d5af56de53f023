// SPDX-License-Identifier: MIT
// smptool's exit statuses.
#pragma once

namespace tarn::smptool {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_SOME_FAILED = 1;    // some input could not be converted or described
constexpr int EXIT_USAGE = 2;          // the command line is wrong
constexpr int EXIT_SIGNALLED = 128;    // + the number of the signal that stopped a batch
constexpr int EXIT_INTERRUPTED = 130;  // stopped: SIGINT's, or the signal's own (EXIT_SIGNALLED + N)

}  // namespace tarn::smptool
