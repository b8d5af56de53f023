// SPDX-License-Identifier: MIT
// System-wide hot keys: one registration per key combination across all
// threads, each delivered as WM_HOTKEY to the thread that registered it.
#include "platform/linux/hot_keys.h"

#include <algorithm>

namespace tarn::win {

UINT combinationModifiers(UINT modifiers) { return modifiers & ~MOD_NOREPEAT; }

HotKey* findCombination(WindowSystem& system, UINT modifiers, UINT virtualKey) {
    const UINT wanted = combinationModifiers(modifiers);
    const auto found = std::find_if(system.hotKeys.begin(), system.hotKeys.end(), [&](const HotKey& hotKey) {
        return hotKey.modifiers == wanted && hotKey.virtualKey == virtualKey;
    });
    return found == system.hotKeys.end() ? nullptr : &*found;
}

}  // namespace tarn::win

using namespace tarn::win;

namespace {

// A window's hot keys are told apart by id; those registered without a
// window, by id and registering thread.
std::vector<HotKey>::iterator findRegistration(WindowSystem& system, HWND window, int id, DWORD thread) {
    return std::find_if(system.hotKeys.begin(), system.hotKeys.end(), [&](const HotKey& hotKey) {
        return hotKey.window == window && hotKey.id == id && (window != nullptr || hotKey.thread == thread);
    });
}

// Checks that the calling thread may manage hot keys of `window` (null: its
// own thread's), setting the error when it may not.
bool mayManageHotKeysOf(WindowSystem& system, HWND window, DWORD thread) {
    if (window == nullptr) return true;
    const Window* owner = findWindow(system, window);
    if (owner == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (owner->ownerThread != thread) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

TARN_WIN_API BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const DWORD thread = GetCurrentThreadId();
    if (!mayManageHotKeysOf(system, window, thread)) return FALSE;
    if (findCombination(system, modifiers, virtualKey) != nullptr ||
        findRegistration(system, window, id, thread) != system.hotKeys.end()) {
        SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
        return FALSE;
    }
    // The registering thread needs a queue for WM_HOTKEY, and enrolment so
    // that its hot keys go when it ends.
    callingThreadQueue(system);
    system.hotKeys.push_back(HotKey{window, id, combinationModifiers(modifiers), virtualKey, thread});
    return TRUE;
}

TARN_WIN_API BOOL UnregisterHotKey(HWND window, int id) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const DWORD thread = GetCurrentThreadId();
    if (!mayManageHotKeysOf(system, window, thread)) return FALSE;
    const auto registration = findRegistration(system, window, id, thread);
    if (registration == system.hotKeys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    system.hotKeys.erase(registration);
    return TRUE;
}

}  // extern "C"
