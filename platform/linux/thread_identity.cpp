// SPDX-License-Identifier: MIT
// Thread identity and the per-thread last error.
#include "platform/linux/thread_identity.h"

#include <pthread.h>
#include <unistd.h>

namespace tarn::win {
thread_local DWORD adoptedThreadId = 0;
}  // namespace tarn::win

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;

// The kernel's id of the calling thread, asked of the kernel once a thread
// (0 until then): the module's registry asks for it on every file call, a
// system call each time otherwise. A new thread starts at 0 (its thread
// storage is new, or set up anew when the system reuses an ended thread's
// stack); the child of a fork, whose one thread has an id of its own but a
// copy of its parent's thread storage, forgets it before it runs on.
thread_local DWORD kernelThreadId = 0;

void forgetKernelThreadId() { kernelThreadId = 0; }

[[maybe_unused]] const int forgottenInForkChildren = pthread_atfork(nullptr, nullptr, forgetKernelThreadId);

}  // namespace

extern "C" {

// The kernel's thread id: like a Windows thread id it is unique among running
// threads and handed to a new thread once its owner has ended.
TARN_WIN_API DWORD GetCurrentThreadId() {
    const DWORD adopted = tarn::win::adoptedThreadId;
    if (adopted != 0) return adopted;
    if (kernelThreadId == 0) kernelThreadId = static_cast<DWORD>(gettid());
    return kernelThreadId;
}

TARN_WIN_API DWORD GetLastError() { return lastError; }

TARN_WIN_API void SetLastError(DWORD error) { lastError = error; }

}  // extern "C"
