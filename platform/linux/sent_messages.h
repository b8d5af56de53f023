// SPDX-License-Identifier: MIT
// Running messages that other threads sent to the calling thread's windows.
#pragma once

#include "platform/linux/window_system.h"

namespace tarn::win {

// Takes the oldest message sent to `queue` (the calling thread's), runs the
// window procedure with the mutex released, answers the sender and gives
// true; false when nothing was waiting. `lock` holds the window system's
// mutex on entry and again on return.
bool runOneSentMessage(Lock& lock, WindowSystem& system, MessageQueue& queue);

}  // namespace tarn::win
