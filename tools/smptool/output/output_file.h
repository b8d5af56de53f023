// SPDX-License-Identifier: MIT
// Outputs are written under a temporary name in their own folder and take
// their real name only once complete, so that no reader ever sees a half-
// written file at the real name, whatever happens during the write.
#pragma once

#include <string>

namespace tarn::smptool {

// A fresh hidden name beside `finalPath`: ".NAME.smptool-PID-N.tmp".
std::string temporaryNameFor(const std::string& finalPath);

enum class PublishResult { Published, AlreadyExists, Failed };

// Moves the complete temporary file to its real name. Without `overwrite`
// an existing file at the real name is kept, atomically (a file that
// appears between a check and the move is not replaced either). On any
// result but Published the temporary file is removed. `error` says why.
PublishResult publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool overwrite,
                            std::string& error);

// Removes a temporary file after a failed write; a missing file is fine.
void discardOutput(const std::string& temporaryPath);

}  // namespace tarn::smptool
