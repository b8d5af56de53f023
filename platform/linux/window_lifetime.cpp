// SPDX-License-Identifier: MIT
// Making and destroying windows. Both talk to the window procedure, always
// with the window system's mutex released, since procedures re-enter it.
#include "platform/linux/window_classes.h"
#include "platform/linux/window_system.h"

using namespace tarn::win;

namespace {

// True while the window exists and no DestroyWindow has begun on it: a
// procedure may destroy its window from WM_NCCREATE or WM_CREATE.
bool stillBeingCreated(HWND handle) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = findWindow(system, handle);
    return window != nullptr && !window->destroying;
}

}  // namespace

extern "C" {

TARN_WIN_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowSystem& system = windowSystem();
    Lock lock(system.mutex);
    const WindowClass* windowClass = findClass(system, className, instance);
    if (windowClass == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    const HWND handle = reinterpret_cast<HWND>(system.nextWindowHandle);
    system.nextWindowHandle += 4;
    // The owner's queue exists from the start, so that the thread is enrolled
    // for cleanup and messages can be posted to the window at once.
    callingThreadQueue(system);
    const WNDPROC procedure = windowClass->procedure;
    system.windows.emplace(
        handle, Window{windowClass->atom, windowClass->name, windowName != nullptr ? windowName : "", procedure,
                       exStyle, style, x, y, width, height, parent, menu, instance, GetCurrentThreadId(), false});
    lock.unlock();

    CREATESTRUCTA creation{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                           windowName, className, exStyle};
    const LPARAM creationParam = reinterpret_cast<LPARAM>(&creation);
    const LRESULT acceptedNonClient = procedure(handle, WM_NCCREATE, 0, creationParam);
    if (!stillBeingCreated(handle)) return nullptr;
    if (acceptedNonClient == FALSE) {
        DestroyWindow(handle);
        return nullptr;
    }
    const LRESULT created = procedure(handle, WM_CREATE, 0, creationParam);
    if (!stillBeingCreated(handle)) return nullptr;
    if (created == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

TARN_WIN_API BOOL DestroyWindow(HWND handle) {
    WindowSystem& system = windowSystem();
    Lock lock(system.mutex);
    Window* window = findWindow(system, handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (window->ownerThread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Called again from the procedure while being destroyed: the destruction
    // under way finishes the job.
    if (window->destroying) return TRUE;
    window->destroying = true;
    const WNDPROC procedure = window->procedure;
    lock.unlock();

    // The window and its hot keys still exist during both messages, so that
    // the procedure can still unregister them and post to itself.
    procedure(handle, WM_DESTROY, 0, 0);
    procedure(handle, WM_NCDESTROY, 0, 0);

    lock.lock();
    removeWindow(system, handle);
    return TRUE;
}

}  // extern "C"
