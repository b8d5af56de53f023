// SPDX-License-Identifier: MIT
// What tests may look at: table sizes and what a window was made with.
#include "platform/linux/window_system.h"

using namespace tarn::win;

extern "C" {

TARN_WIN_API int tarnWinWindowCount() {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    return static_cast<int>(system.windows.size());
}

TARN_WIN_API int tarnWinHotKeyCount() {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    return static_cast<int>(system.hotKeys.size());
}

TARN_WIN_API int tarnWinClassCount() {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    return static_cast<int>(system.classes.size());
}

TARN_WIN_API BOOL tarnWinGetWindowInfo(HWND handle, TarnWinWindowInfo* info) {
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
