// SPDX-License-Identifier: MIT
// What happens to a thread's share of the window system when the thread ends.
#pragma once

#include "platform/linux/win_standin.h"

namespace tarn::win {

// Arranges, once per thread, that the calling thread's windows, hot keys and
// message queue are removed when it ends. Safe to call with the window
// system's mutex held: enrolling takes no lock.
void enrollCallingThread();

// Removes everything the given thread owns, silently (no window procedure is
// called, as the thread is gone); messages other threads sent to it are
// answered with 0. Takes the window system's mutex.
void forgetThread(DWORD threadId);

}  // namespace tarn::win
