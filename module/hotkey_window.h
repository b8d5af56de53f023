// SPDX-License-Identifier: MIT
// The global hot-key window: a hidden window of the module's own class whose
// creation registers a system-wide hot key and whose procedure calls the
// context's callback when the key is pressed. Its messages arrive through the
// message loop of the thread that set the hot key.
#pragma once

#include <cstdint>

#include "module/thread_context.h"

constexpr const char* HK_CLASS_NAME = "TarnGlobalHotKeyClass";
// The id of the hot key each window registers.
constexpr int HK_HOTKEY_ID = 555;

// The window class, registered with the process's first context and
// unregistered when its last context is released.
std::int32_t hkRegisterClass();
void hkUnregisterClass();

// Setting and clearing a thread's hot key. No export reaches these: they are
// the module's hot-key operations, declared here for the hot-key tests, which
// call them directly.
//
// Sets the calling thread's hot key, replacing one it already has; a key
// code of 0 or no callback clears it instead.
std::int32_t hkSetHotKey(std::int32_t keyCode, std::uint32_t modifiers, HotKeyCallback onHotKey,
                         std::intptr_t userValue);
// Clears the context's hot key: unregisters it and destroys its window.
// ERR_HOTKEY_CLEAR when the context has no live window or the key was not
// registered.
std::int32_t hkClearHotKey(ThreadContext* context);

// Hands a hot-key window to its own thread for clearing; safe from any thread
// and under any lock, since it only posts a message.
void hkPostRelease(HWND window);
