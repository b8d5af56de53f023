// SPDX-License-Identifier: MIT
// Matching a key combination against the registered hot keys.
#pragma once

#include "platform/linux/window_system.h"

namespace tarn::win {

// The modifiers that make a combination: MOD_NOREPEAT only says whether
// holding the key repeats the message, it does not make another combination.
UINT combinationModifiers(UINT modifiers);

// The hot key that holds the combination, or null. Caller holds the mutex.
HotKey* findCombination(WindowSystem& system, UINT modifiers, UINT virtualKey);

}  // namespace tarn::win
