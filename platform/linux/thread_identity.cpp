// SPDX-License-Identifier: MIT
// Thread identity and the per-thread last error.
#include "platform/linux/win_standin.h"

#include <unistd.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
thread_local DWORD adoptedThreadId = 0;
}  // namespace

extern "C" {

// The kernel's thread id: like a Windows thread id it is unique among running
// threads and handed to a new thread once its owner has ended.
TARN_WIN_API DWORD GetCurrentThreadId() {
    return adoptedThreadId != 0 ? adoptedThreadId : static_cast<DWORD>(gettid());
}

TARN_WIN_API void tarnWinAdoptThreadId(DWORD threadId) { adoptedThreadId = threadId; }

TARN_WIN_API DWORD GetLastError() { return lastError; }

TARN_WIN_API void SetLastError(DWORD error) { lastError = error; }

}  // extern "C"
