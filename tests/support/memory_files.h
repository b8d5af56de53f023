// SPDX-License-Identifier: MIT
// The recording kernel's files: named byte vectors in memory, opened, read,
// written and positioned like C-runtime files. Shared by all threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test::detail {

void addMemoryFile(const std::string& name, std::vector<std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> memoryFileBytes(const std::string& name);
void removeMemoryFiles();

// The krnDefault* operations on memory files, with their results.
std::int32_t openMemoryFile(const char* name, std::int32_t accessFlags);
std::int32_t readMemoryFile(std::int32_t handle, void* buffer, std::int32_t count);
std::int32_t writeMemoryFile(std::int32_t handle, const void* buffer, std::int32_t count);
std::int32_t seekMemoryFile(std::int32_t handle, std::int32_t offset, std::int32_t origin);
std::int32_t closeMemoryFile(std::int32_t handle);

// Handles opened in the current period and not closed.
std::int64_t openMemoryHandles();

// Forgets all names and starts a new period: handles still open keep working
// but are no longer counted; new handles are numbered from 3 again, or from
// above the highest handle still open.
void startFilePeriod();

}  // namespace tarn::test::detail
