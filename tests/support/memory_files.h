// SPDX-License-Identifier: MIT
// The recording kernel's files: named byte vectors in memory, opened, read,
// written and positioned like C-runtime files. Shared by all threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test::detail {

void add_memory_file(const std::string& name, std::vector<std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> memory_file_bytes(const std::string& name);
void remove_memory_files();

// The krnDefault* operations on memory files, with their results.
std::int32_t open_memory_file(const char* name, std::int32_t accessFlags);
std::int32_t read_memory_file(std::int32_t handle, void* buffer, std::int32_t count);
std::int32_t write_memory_file(std::int32_t handle, const void* buffer, std::int32_t count);
std::int32_t seek_memory_file(std::int32_t handle, std::int32_t offset, std::int32_t origin);
std::int32_t close_memory_file(std::int32_t handle);

// Handles opened in the current period and not closed.
std::int64_t open_memory_handles();

// Forgets all names and starts a new period: handles still open keep working
// but are no longer counted; new handles are numbered from 3 again, or from
// above the highest handle still open.
void start_file_period();

}  // namespace tarn::test::detail
