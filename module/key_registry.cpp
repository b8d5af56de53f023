// SPDX-License-Identifier: MIT
// The thread-keyed registry, guarded by the module's spin lock.
#include "module/key_registry.h"

#include "abi/toolkit_abi.h"
#include "module/spin_lock.h"

// Every operation on a key first looks for its address in keyList, and only a listed key is
// dereferenced. The functions that change or read entries hold registryLock from start to finish,
// while keyFindEntry and keyIsRegistered rely on the caller's hold. The lock counts holders and is
// not reentrant, so a destructor that called a locking function here would spin forever.
KeyNode* keyList = nullptr;
volatile LONG registryLock = 0;

namespace {

// The calling thread's entry under `key`, or null; runs under registryLock.
ThreadEntry* keyFindEntry(Key key) {
    const std::uint32_t threadId = GetCurrentThreadId();
    for (ThreadEntry* entry = key->entries; entry != nullptr; entry = entry->nextEntry) {
        if (entry->threadId == threadId) return entry;
    }
    return nullptr;
}

}  // namespace

Key keyRegister(KeyDestructor destructor) {
    const SpinLockGuard hold(&registryLock);
    auto* node = static_cast<KeyNode*>(krnAllocZeroed(sizeof(KeyNode), 1));
    // Failure is noKey(), all bits set, so callers must compare with that and not with null.
    if (node == nullptr) return noKey();
    node->destructor = destructor;
    if (keyList != nullptr) {
        node->nextKey = keyList;
        keyList->prevKey = node;
    }
    keyList = node;
    return node;
}

std::int32_t keyUnregister(Key key) {
    // The destructors run under the lock, before it is released.
    const SpinLockGuard hold(&registryLock);
    // The search compares addresses only, so noKey() is turned away here without being
    // dereferenced.
    if (keyList == nullptr || keyIsRegistered(key) == 0) return 0;
    if (keyList == key) keyList = key->nextKey;
    if (key->prevKey != nullptr) key->prevKey->nextKey = key->nextKey;
    if (key->nextKey != nullptr) key->nextKey->prevKey = key->prevKey;

    ThreadEntry* entry = key->entries;
    while (entry != nullptr) {
        // Read before the entry is freed, since the link lives inside it.
        ThreadEntry* next = entry->nextEntry;
        // Runs on the thread that unregisters the key, even for values that other threads stored.
        if (key->destructor != nullptr) key->destructor(entry->threadValue);
        krnFree(entry);
        entry = next;
    }
    krnFree(key);
    return 1;
}

std::int32_t keySetValue(Key key, void* value) {
    const SpinLockGuard hold(&registryLock);
    if (keyList == nullptr || keyIsRegistered(key) == 0) return 0;
    // Overwriting in place keeps at most one entry per thread; the old value is dropped without a
    // destructor call.
    if (ThreadEntry* existing = keyFindEntry(key)) {
        existing->threadValue = value;
        return 1;
    }
    auto* entry = static_cast<ThreadEntry*>(krnAllocZeroed(sizeof(ThreadEntry), 1));
    if (entry == nullptr) return 0;
    if (key->entries != nullptr) {
        entry->nextEntry = key->entries;
        key->entries->prevEntry = entry;
    }
    key->entries = entry;
    entry->threadId = GetCurrentThreadId();
    entry->threadValue = value;
    return 1;
}

void* keyGetValue(Key key) {
    const SpinLockGuard hold(&registryLock);
    if (keyList == nullptr || keyIsRegistered(key) == 0) return nullptr;
    ThreadEntry* entry = keyFindEntry(key);
    // Null can mean an unregistered key, no entry for this thread, or a stored null.
    return entry != nullptr ? entry->threadValue : nullptr;
}

std::int32_t keyIsRegistered(Key key) {
    for (KeyNode* node = keyList; node != nullptr; node = node->nextKey) {
        if (node == key) return 1;
    }
    return 0;
}
