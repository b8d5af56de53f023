// SPDX-License-Identifier: MIT
// Taking messages from the calling thread's queue and handing them to window
// procedures. Messages sent from other threads are run first, as on Windows.
#include "platform/linux/sent_messages.h"

#include <algorithm>

using namespace tarn::win;

namespace {

// A null window takes messages for any window and for the thread; a range of
// 0..0 takes any message. WM_QUIT passes every filter, so that a filtered
// loop still ends.
bool passesFilter(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (message.message == WM_QUIT) return true;
    if (window != nullptr && message.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

bool takePosted(MessageQueue& queue, HWND window, UINT filterMin, UINT filterMax, bool remove, MSG& out) {
    const auto found = std::find_if(queue.posted.begin(), queue.posted.end(), [&](const MSG& message) {
        return passesFilter(message, window, filterMin, filterMax);
    });
    if (found == queue.posted.end()) return false;
    out = *found;
    if (remove) queue.posted.erase(found);
    return true;
}

}  // namespace

extern "C" {

TARN_WIN_API BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    WindowSystem& system = windowSystem();
    Lock lock(system.mutex);
    if (window != nullptr && findWindow(system, window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    MessageQueue& queue = callingThreadQueue(system);
    for (;;) {
        if (runOneSentMessage(lock, system, queue)) continue;
        if (takePosted(queue, window, filterMin, filterMax, true, *message)) {
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        queue.wake.wait(lock);
    }
}

TARN_WIN_API BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowSystem& system = windowSystem();
    Lock lock(system.mutex);
    if (window != nullptr && findWindow(system, window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MessageQueue& queue = callingThreadQueue(system);
    while (runOneSentMessage(lock, system, queue)) {}
    const bool remove = (removeMessage & PM_REMOVE) != 0;
    return takePosted(queue, window, filterMin, filterMax, remove, *message) ? TRUE : FALSE;
}

// No keyboard input reaches the stand-in, so there is nothing to translate.
TARN_WIN_API BOOL TranslateMessage(const MSG*) { return FALSE; }

TARN_WIN_API LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    WindowSystem& system = windowSystem();
    Lock lock(system.mutex);
    const Window* window = findWindow(system, message->hwnd);
    // Only the owner thread runs a window's procedure.
    if (window == nullptr || window->ownerThread != GetCurrentThreadId()) return 0;
    const WNDPROC procedure = window->procedure;
    lock.unlock();
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

}  // extern "C"
