// SPDX-License-Identifier: MIT
// Finding a registered window class by the name (or atom) a caller gives.
#pragma once

#include "platform/linux/window_system.h"

namespace tarn::win {

// A class name pointer below 0x10000 is an atom, as on Windows.
bool isAtomName(LPCSTR className);

// The class registered under className (compared case-insensitively) or its
// atom, with this instance; null when none. Caller holds the mutex.
const WindowClass* findClass(WindowSystem& system, LPCSTR className, HINSTANCE instance);

}  // namespace tarn::win
