// SPDX-License-Identifier: MIT
// The kernel's default file functions. Handles are C-runtime file descriptors;
// flags arrive in their Windows C-runtime values (KRN_O_*, KRN_S_*).
#pragma once

#include <cstdint>

namespace tarn::kernel {

// Opens `name` in binary mode. Returns the handle, or -1 (also for a null
// name or an access mode that is neither read, write nor read-write).
std::int32_t openFile(const char* name, std::int32_t accessFlags, std::int32_t permissionFlags);

// Reads until `count` bytes are in `buffer` or the file ends, retrying
// interrupted and partial reads. Returns the bytes read: 0 for count <= 0 or
// when the first read fails; if a later read fails, the bytes already read.
std::int32_t readFile(std::int32_t handle, void* buffer, std::int32_t count);

// Writes all `count` bytes, looping over partial writes. Returns the bytes
// written, short (possibly 0) if writing fails; 0 for count <= 0.
std::int32_t writeFile(std::int32_t handle, const void* buffer, std::int32_t count);

// Moves to `offset` from the start (0), the current position (1) or the end
// (2). Returns the new position from the start, or -1 for a failure, another
// origin, or a position beyond INT32_MAX (the position is then unchanged).
std::int32_t seekFile(std::int32_t handle, std::int32_t offset, std::int32_t origin);

// Returns 0, or -1 if the handle could not be closed.
std::int32_t closeFile(std::int32_t handle);

}  // namespace tarn::kernel
