// SPDX-License-Identifier: MIT
// The global hot-key window: a hidden window of the module's own class whose
// creation registers a system-wide hot key and whose procedure calls the
// context's callback when the key is pressed. Its messages arrive through the
// message loop of the thread that set the hot key.
#pragma once

#include <cstdint>

#include "module/thread_context.h"

constexpr const char* HK_CLASS_NAME = "TarnGlobalHotKeyClass";
constexpr int HK_HOTKEY_ID = 555;
// Private message of the class: asks the window's own thread to unregister
// the hot key and destroy the window (wParam is HK_HOTKEY_ID).
constexpr UINT HK_RELEASE_MESSAGE = WM_USER + HK_HOTKEY_ID;

std::int32_t hkRegisterClass();
void hkUnregisterClass();
std::int32_t hkSetHotKey(std::int32_t keyCode, std::uint32_t modifiers, HotKeyCallback onHotKey,
                         std::intptr_t userValue);
std::int32_t hkClearHotKey(ThreadContext* context);
LRESULT CALLBACK hkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Hands a hot-key window to its own thread for clearing; safe from any thread
// and under any lock, since it only posts a message.
void hkPostRelease(HWND window);
