// SPDX-License-Identifier: MIT
// Posting messages to a thread's queue, to be taken by its GetMessageA or
// PeekMessageA.
#include "platform/linux/window_system.h"

using namespace tarn::win;

extern "C" {

TARN_WIN_API BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    if (handle == nullptr) {
        postToQueue(callingThreadQueue(system), nullptr, message, wParam, lParam);
        return TRUE;
    }
    const Window* window = findWindow(system, handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window's owner has had a queue since it made the window.
    MessageQueue* queue = findQueue(system, window->ownerThread);
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    postToQueue(*queue, handle, message, wParam, lParam);
    return TRUE;
}

TARN_WIN_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    // The calling thread gets a queue on demand; another thread must have one.
    MessageQueue* queue = threadId == GetCurrentThreadId() ? &callingThreadQueue(system) : findQueue(system, threadId);
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    postToQueue(*queue, nullptr, message, wParam, lParam);
    return TRUE;
}

TARN_WIN_API void PostQuitMessage(int exitCode) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    postToQueue(callingThreadQueue(system), nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

}  // extern "C"
