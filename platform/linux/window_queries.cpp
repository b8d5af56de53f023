// SPDX-License-Identifier: MIT
// Questions about windows and classes, and the default window procedure.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/window_classes.h"
#include "platform/linux/window_system.h"

using namespace tarn::win;

namespace {

// The window `handle` names, or null with ERROR_INVALID_WINDOW_HANDLE set.
// Caller holds the mutex.
const Window* windowOrError(WindowSystem& system, HWND handle) {
    const Window* window = findWindow(system, handle);
    // Set only on failure, so a successful query leaves the thread's last error as it was.
    if (window == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

}  // namespace

extern "C" {

TARN_WIN_API BOOL IsWindow(HWND handle) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    // A window whose destruction has begun still counts, since it leaves the table only after its
    // procedure has handled WM_DESTROY and WM_NCDESTROY. An unknown handle is a plain FALSE here,
    // with no last error set.
    return findWindow(system, handle) != nullptr ? TRUE : FALSE;
}

TARN_WIN_API DWORD GetWindowThreadProcessId(HWND handle, DWORD* processId) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = windowOrError(system, handle);
    if (window == nullptr) return 0;
    // The id is this process's own, whichever window is asked about; for an unknown handle
    // *processId stays untouched.
    if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
    return window->ownerThread;
}

TARN_WIN_API LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM, LPARAM) {
    switch (message) {
        // CreateWindowExA destroys the new window and returns null if this answer is FALSE.
        case WM_NCCREATE: return TRUE;
        // The mutex must not be held here: DestroyWindow locks it and then calls the window's
        // procedure.
        case WM_CLOSE: DestroyWindow(handle); return 0;
        default: return 0;
    }
}

}  // extern "C"

// ---- What a window and a class are --------------------------------------------

extern "C" {

TARN_WIN_API int GetClassNameA(HWND handle, char* className, int maxCount) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = windowOrError(system, handle);
    if (window == nullptr) return 0;
    return copyName(window->className, className, maxCount);
}

TARN_WIN_API LONG GetWindowLongA(HWND handle, int index) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = windowOrError(system, handle);
    if (window == nullptr) return 0;
    switch (index) {
        case GWL_STYLE: return static_cast<LONG>(window->style);
        case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
        // A style of 0 also comes back as 0 and leaves the last error alone, so a caller who must
        // tell the two apart clears the last error first.
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

TARN_WIN_API LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    // Handed on before the lock is taken: GetWindowLongA locks the same mutex, which is not
    // recursive.
    if (index != GWLP_HINSTANCE) return GetWindowLongA(handle, index);
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = windowOrError(system, handle);
    if (window == nullptr) return 0;
    return reinterpret_cast<LONG_PTR>(window->instance);
}

TARN_WIN_API BOOL GetWindowRect(HWND handle, RECT* rect) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = findWindow(system, handle);
    if (window == nullptr || rect == nullptr) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = RECT{window->x, window->y, window->x + window->width, window->y + window->height};
    return TRUE;
}

TARN_WIN_API BOOL IsWindowVisible(HWND handle) {
    // An unknown handle gives style 0 and so FALSE, with the last error set by GetWindowLongA.
    return (static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)) & WS_VISIBLE) != 0 ? TRUE : FALSE;
}

// A window made with a parent and no WS_CHILD style is owned by that parent.
TARN_WIN_API HWND GetWindow(HWND handle, UINT command) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const Window* window = findWindow(system, handle);
    if (window == nullptr || command != GW_OWNER) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return window->parent;
}

TARN_WIN_API HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName) {
    if (parent != nullptr) return nullptr;  // every window here is top-level
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    // The map is ordered by handle and handles count up, so the search runs from oldest to newest.
    // `after` need not exist any more: after 0x10010, the search starts at 0x10014, or at 0x10018
    // if 0x10014 is gone.
    auto candidate = after == nullptr ? system.windows.begin() : system.windows.upper_bound(after);
    for (; candidate != system.windows.end(); ++candidate) {
        const Window& window = candidate->second;
        if (window.destroying) continue;
        // The atom test comes before foldCase, which would otherwise read the atom's small number
        // as an address. A null className matches every class.
        if (className != nullptr && !isAtomName(className) && foldCase(window.className) != foldCase(className))
            continue;
        if (className != nullptr && isAtomName(className) &&
            window.classAtom != static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className))) {
            continue;
        }
        // Unlike class names, titles must match in case. Null matches any title, while "" matches
        // only untitled windows, including those created with a null name.
        if (windowName != nullptr && window.windowName != windowName) continue;
        return candidate->first;
    }
    return nullptr;
}

TARN_WIN_API BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* windowClass) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const WindowClass* found = findClass(system, className, instance);
    if (found == nullptr || windowClass == nullptr) {
        SetLastError(found == nullptr ? ERROR_CLASS_DOES_NOT_EXIST : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *windowClass = WNDCLASSA{};
    // Only the procedure, instance and name are filled in; the other fields keep the zeros set
    // above.
    windowClass->lpfnWndProc = found->procedure;
    windowClass->hInstance = found->instance;
    // The caller's own pointer, not the table's string: it lasts as long as the caller's name
    // does, and is an atom if one was passed.
    windowClass->lpszClassName = className;
    return TRUE;
}

}  // extern "C"
