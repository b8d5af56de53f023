// SPDX-License-Identifier: MIT
// Thread identity and the per-thread last error.
#include "platform/linux/thread_identity.h"

#include <unistd.h>

namespace tarn::win {
thread_local DWORD adoptedThreadId = 0;
}  // namespace tarn::win

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

extern "C" {

// The kernel's thread id: like a Windows thread id it is unique among running
// threads and handed to a new thread once its owner has ended.
TARN_WIN_API DWORD GetCurrentThreadId() {
    const DWORD adopted = tarn::win::adoptedThreadId;
    return adopted != 0 ? adopted : static_cast<DWORD>(gettid());
}

TARN_WIN_API DWORD GetLastError() { return lastError; }

TARN_WIN_API void SetLastError(DWORD error) { lastError = error; }

}  // extern "C"
