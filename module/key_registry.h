// SPDX-License-Identifier: MIT
// The thread-keyed registry: a list of keys, each with one value per thread
// and a destructor run on every value when the key is unregistered. The
// module keeps its per-thread contexts under one such key (thread_context.h).
//
//   keyList -> KeyNode <-> KeyNode <-> ...          (newest first)
//                 |
//              entries -> ThreadEntry <-> ThreadEntry <-> ...   (newest first)
//                           threadId, threadValue
#pragma once

#include <cstdint>

#include "platform/win32.h"

using KeyDestructor = void (*)(void* value);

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

// The registry's state, static data with its initial value at load; both are
// changed only under registryLock.
extern KeyNode* keyList;
extern volatile LONG registryLock;

// Each takes registryLock for its whole run.
Key keyRegister(KeyDestructor destructor);
std::int32_t keyUnregister(Key key);
std::int32_t keySetValue(Key key, void* value);
void* keyGetValue(Key key);

// 1 when `key` is in keyList, else 0. It takes no lock: the registry calls it
// under its own hold, and the registry tests call it to see the list.
std::int32_t keyIsRegistered(Key key);
