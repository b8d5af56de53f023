// SPDX-License-Identifier: MIT
// The tests' hooks into the native window system. Built into the test-only
// TarnWinTestHooks together with the window system's own objects, so that
// they reach its tables directly and the shipped library exports none of it.
#include "platform/linux/test_hooks.h"

#include "platform/linux/hot_keys.h"
#include "platform/linux/thread_identity.h"
#include "platform/linux/window_system.h"

#include <cstdint>

using namespace tarn::win;

extern "C" {

BOOL tarnWinPressHotKey(UINT modifiers, UINT virtualKey) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const HotKey* hotKey = findCombination(system, modifiers, virtualKey);
    if (hotKey == nullptr) return FALSE;
    // The registering thread owns the window (if any), and has had a queue
    // since it registered.
    MessageQueue* queue = findQueue(system, hotKey->thread);
    if (queue == nullptr) return FALSE;
    const LPARAM keys = static_cast<LPARAM>((static_cast<std::uintptr_t>(virtualKey) << 16) |
                                            (combinationModifiers(modifiers) & 0xFFFF));
    postToQueue(*queue, hotKey->window, WM_HOTKEY, static_cast<WPARAM>(hotKey->id), keys);
    return TRUE;
}

int tarnWinWindowCount() {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    return static_cast<int>(system.windows.size());
}

int tarnWinHotKeyCount() {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    return static_cast<int>(system.hotKeys.size());
}

int tarnWinClassCount() {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    return static_cast<int>(system.classes.size());
}

void tarnWinAdoptThreadId(DWORD threadId) { adoptedThreadId = threadId; }

BOOL tarnWinGetWindowInfo(HWND handle, TarnWinWindowInfo* info) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = findWindow(system, handle);
    if (window == nullptr || info == nullptr) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    copyName(window->className, info->className, sizeof info->className);
    copyName(window->windowName, info->windowName, sizeof info->windowName);
    info->exStyle = window->exStyle;
    info->style = window->style;
    info->x = window->x;
    info->y = window->y;
    info->width = window->width;
    info->height = window->height;
    info->parent = window->parent;
    info->menu = window->menu;
    info->instance = window->instance;
    info->ownerThreadId = window->ownerThread;
    return TRUE;
}

}  // extern "C"
