// SPDX-License-Identifier: MIT
// What a test needs of the desktop around the hot-key window, on the native
// window system and on real Windows alike: pressing keys as a user would,
// pumping this thread's messages, and asking what windows, classes and hot
// keys exist.
#pragma once

#include <chrono>
#include <functional>

#include "platform/win32.h"

namespace tarn::test {

// Dispatches every message waiting in the calling thread's queue.
void pumpMessages();

// Presses the key combination and runs this thread's message loop until
// `delivered` holds or `patience` has passed; answers `delivered()`.
bool pressHotKey(UINT modifiers, UINT virtualKey, const std::function<bool()>& delivered,
                 std::chrono::milliseconds patience = std::chrono::seconds(5));

// True while some registration anywhere holds the combination.
bool hotKeyHeld(UINT modifiers, UINT virtualKey);

// Existing top-level windows of the class.
int windowsOfClass(const char* className);

bool classRegistered(const char* className, HINSTANCE instance);

}  // namespace tarn::test
