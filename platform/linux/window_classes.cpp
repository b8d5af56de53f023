// SPDX-License-Identifier: MIT
// Window classes: registration, lookup and unregistration.
#include "platform/linux/window_classes.h"

#include <algorithm>

namespace tarn::win {

// Keeps the window class table of the shared WindowSystem, keyed by case-folded name and instance,
// with an atom on each entry that no other entry holds. Registering and unregistering lock the
// system's mutex; the lookup and atom helpers take no lock themselves and count on their caller's.
// A name pointer of at most 0xFFFF, say 0x1234, is an atom rather than text, and is sorted out
// before anything reads through it.
bool isAtomName(LPCSTR className) { return reinterpret_cast<std::uintptr_t>(className) <= 0xFFFF; }

// The result points into system.classes, so use it only while the mutex is held and the entry
// stays registered.
const WindowClass* findClass(WindowSystem& system, LPCSTR className, HINSTANCE instance) {
    if (className == nullptr) return nullptr;
    if (isAtomName(className)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className));
        // The table is keyed by name, so an atom needs a scan; the instance must match as well.
        for (const auto& [key, windowClass] : system.classes) {
            if (windowClass.atom == atom && windowClass.instance == instance) return &windowClass;
        }
        return nullptr;
    }
    const auto found = system.classes.find(ClassKey{foldCase(className), instance});
    return found == system.classes.end() ? nullptr : &found->second;
}

namespace {

bool atomInUse(const WindowSystem& system, ATOM atom) {
    return std::any_of(system.classes.begin(), system.classes.end(),
                       [atom](const auto& entry) { return entry.second.atom == atom; });
}

// Class atoms come from FIRST_CLASS_ATOM to LAST_CLASS_ATOM; a freed atom is
// handed out again once the counter comes round. 0 when all are taken.
ATOM allocateAtom(WindowSystem& system) {
    for (unsigned tries = 0; tries <= LAST_CLASS_ATOM - FIRST_CLASS_ATOM; ++tries) {
        const ATOM candidate = system.nextAtom;
        // Advances even past an atom in use, so each try tests a new candidate and one full round
        // covers the range.
        system.nextAtom = candidate == LAST_CLASS_ATOM ? FIRST_CLASS_ATOM : static_cast<ATOM>(candidate + 1);
        if (!atomInUse(system, candidate)) return candidate;
    }
    return 0;
}

}  // namespace

}  // namespace tarn::win

using namespace tarn::win;

extern "C" {

TARN_WIN_API ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    // The order matters: null and atom values are ruled out before the first character is read.
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        isAtomName(windowClass->lpszClassName) || windowClass->lpszClassName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    ClassKey key{foldCase(windowClass->lpszClassName), windowClass->hInstance};
    if (system.classes.contains(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const ATOM atom = allocateAtom(system);
    if (atom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    system.classes.emplace(std::move(key), WindowClass{windowClass->lpszClassName, windowClass->hInstance,
                                                       windowClass->lpfnWndProc, atom});
    return atom;
}

TARN_WIN_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    const WindowClass* windowClass = findClass(system, className, instance);
    if (windowClass == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows record their class by atom, which is unique across instances, so comparing atoms is
    // enough.
    const ATOM atom = windowClass->atom;
    const bool hasWindows = std::any_of(system.windows.begin(), system.windows.end(),
                                        [atom](const auto& entry) { return entry.second.classAtom == atom; });
    if (hasWindows) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Built from the stored name because className may be an atom, which foldCase could not read
    // as text.
    system.classes.erase(ClassKey{foldCase(windowClass->name), instance});
    return TRUE;
}

}  // extern "C"
