// SPDX-License-Identifier: MIT
// The recording kernel's log of krn* calls, shared by all threads.
#pragma once

#include "support/recording_kernel.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarn::test::detail {

// A pointer as it appears in the log.
inline std::int64_t address(const void* pointer) {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Appends a call of the current thread.
void logCall(const char* name, std::initializer_list<std::int64_t> args, std::int64_t result, std::string text = {});

std::vector<Call> loggedCalls();
void clearLog();

}  // namespace tarn::test::detail
