// SPDX-License-Identifier: MIT
// Per-thread contexts and redirected file I/O.
//
// Every file access of the filter goes through ioOpen/ioRead/ioWrite/ioSeek/
// ioClose, which call the functions held in the calling thread's context.
// Each thread's ThreadContext is its value under ContextKey, a key of the
// thread-keyed registry (key_registry.h), made on the thread's first use.
#pragma once

#include <atomic>
#include <cstdint>

#include "abi/toolkit_abi.h"
#include "module/key_registry.h"
#include "platform/win32.h"

using OpenFunction = std::int32_t(TARN_CALL*)(const char* fileName, std::int32_t accessFlags,
                                              std::int32_t permissionFlags, std::intptr_t userValue);
using ReadFunction = std::int32_t(TARN_CALL*)(std::int32_t handle, void* buffer, std::int32_t count,
                                              std::intptr_t userValue);
using WriteFunction = std::int32_t(TARN_CALL*)(std::int32_t handle, const void* buffer, std::int32_t count,
                                               std::intptr_t userValue);
using SeekFunction = std::int32_t(TARN_CALL*)(std::int32_t handle, std::int32_t offset, std::int32_t origin,
                                              std::intptr_t userValue);
using CloseFunction = std::int32_t(TARN_CALL*)(std::int32_t handle, std::intptr_t userValue);
using HotKeyCallback = std::int32_t(TARN_CALL*)(std::int32_t keyCode, std::uint32_t modifiers, std::intptr_t userValue);

struct ThreadContext {
    OpenFunction openFunction;
    ReadFunction readFunction;
    WriteFunction writeFunction;
    SeekFunction seekFunction;
    CloseFunction closeFunction;
    std::intptr_t openUserValue;
    std::intptr_t readUserValue;
    std::intptr_t writeUserValue;
    std::intptr_t seekUserValue;
    std::intptr_t closeUserValue;
    HWND hotKeyWindow;
    std::int32_t hotKeyCode;
    std::uint32_t hotKeyModifiers;
    HotKeyCallback hotKeyCallback;
    std::intptr_t hotKeyUserValue;
};

// The context store's state, all of it static data with its initial value at
// load. ContextKey is read without a lock (an atomic load) and changed only
// under contextLock; contextCount counts the live contexts. A thread whose
// context cannot be made uses fallbackContext, which holds no functions.
extern std::atomic<Key> ContextKey;
extern std::int32_t contextCount;
extern volatile LONG contextLock;
extern ThreadContext fallbackContext;

// The calling thread's context, made on its first use; the fallback context
// when one cannot be made.
ThreadContext* tcxCurrent();

// Redirected I/O, on the calling thread's context.
std::int32_t ioOpen(const char* fileName, std::int32_t accessFlags, std::int32_t permissionFlags);
std::int32_t ioRead(std::int32_t handle, void* buffer, std::int32_t count);
std::int32_t ioWrite(std::int32_t handle, const void* buffer, std::int32_t count);
std::int32_t ioSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin);
std::int32_t ioClose(std::int32_t handle);
