// SPDX-License-Identifier: MIT
// Per-thread contexts and redirected file I/O.
//
// Every file access of the filter goes through ioOpen/ioRead/ioWrite/ioSeek/
// ioClose, which call the functions held in the calling thread's context.
// Contexts live in a small thread-keyed registry: a list of keys, each with
// one value per thread and a destructor run on every value when the key is
// unregistered. The module registers one key, ContextKey, whose per-thread
// value is the thread's ThreadContext.
//
//   keyList -> KeyNode <-> KeyNode <-> ...          (newest first)
//                 |
//              entries -> ThreadEntry <-> ThreadEntry <-> ...   (newest first)
//                           threadId, threadValue
#pragma once

#include <atomic>
#include <cstdint>

#include "abi/toolkit_abi.h"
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
using KeyDestructor = void (*)(void* value);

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

struct ThreadEntry {
    ThreadEntry* prevEntry;
    ThreadEntry* nextEntry;
    void* threadValue;
    std::uint32_t threadId;
};

struct KeyNode {
    KeyNode* prevKey;
    KeyNode* nextKey;
    ThreadEntry* entries;
    KeyDestructor destructor;
};

// A key is the address of its KeyNode; all bits set stands for no key.
using Key = KeyNode*;
inline Key noKey() { return reinterpret_cast<Key>(~std::uintptr_t{0}); }

// Module-wide state, all of it static data with its initial value at load.
// ContextKey is read without a lock (an atomic load) and changed only under
// contextLock.
extern std::atomic<Key> ContextKey;
extern std::int32_t contextCount;
extern volatile LONG contextLock;
extern KeyNode* keyList;
extern volatile LONG registryLock;
extern ThreadContext fallbackContext;

// The spin lock: one word, zero when open.
void lockAcquire(volatile LONG* lock);
void lockRelease(volatile LONG* lock);

// Registry. Each takes registryLock for its whole run, except keyIsRegistered
// and keyFindEntry, which run under their caller's hold.
Key keyRegister(KeyDestructor destructor);
std::int32_t keyUnregister(Key key);
std::int32_t keySetValue(Key key, void* value);
void* keyGetValue(Key key);
std::int32_t keyIsRegistered(Key key);
ThreadEntry* keyFindEntry(Key key);

// Context store.
ThreadContext* tcxCurrent();
std::int32_t tcxCreate();
void tcxDefaults(ThreadContext* context);
void tcxRelease(void* context);

// Redirected I/O, on the calling thread's context.
std::int32_t ioOpen(const char* fileName, std::int32_t accessFlags, std::int32_t permissionFlags);
std::int32_t ioRead(std::int32_t handle, void* buffer, std::int32_t count);
std::int32_t ioWrite(std::int32_t handle, const void* buffer, std::int32_t count);
std::int32_t ioSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin);
std::int32_t ioClose(std::int32_t handle);
