// SPDX-License-Identifier: MIT
// The identifier a thread has taken over from an ended one.
#pragma once

#include "platform/linux/win_standin.h"

namespace tarn::win {

// When not 0, what GetCurrentThreadId reports for the calling thread instead
// of the kernel's thread id. Only the tests' hooks set it, to stand for a new
// thread that the system gave the identifier of an ended one.
extern thread_local DWORD adoptedThreadId;

}  // namespace tarn::win
