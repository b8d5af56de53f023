// SPDX-License-Identifier: MIT
// The thread-keyed registry and the spin lock that guards it.
#include "module/key_registry.h"

#include "abi/toolkit_abi.h"
#include "module/spin_lock.h"

KeyNode* keyList = nullptr;
volatile LONG registryLock = 0;

namespace {

// A hint to the processor that this is a busy-wait loop; it neither yields
// the thread nor sleeps.
inline void cpuPause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The calling thread's entry under `key`, or null; runs under registryLock.
ThreadEntry* keyFindEntry(Key key) {
    const std::uint32_t threadId = GetCurrentThreadId();
    for (ThreadEntry* entry = key->entries; entry != nullptr; entry = entry->nextEntry) {
        if (entry->threadId == threadId) return entry;
    }
    return nullptr;
}

}  // namespace

void lockAcquire(volatile LONG* lock) {
    // The lock is held by whoever moves the word from 0 to 1; everyone else
    // takes their increment back and tries again. Before trying again a
    // waiter spins on reading the word until it is open: with many waiters
    // incrementing and taking back at once, the word is rarely exactly 0
    // when one of them increments, and the lock livelocks (64 threads on 15
    // cores made no progress in minutes).
    while (InterlockedIncrement(lock) != 1) {
        InterlockedDecrement(lock);
        do {
            cpuPause();
        } while (__atomic_load_n(lock, __ATOMIC_RELAXED) != 0);
    }
}

void lockRelease(volatile LONG* lock) { InterlockedDecrement(lock); }

Key keyRegister(KeyDestructor destructor) {
    const SpinLockGuard hold(&registryLock);
    auto* node = static_cast<KeyNode*>(krnAllocZeroed(sizeof(KeyNode), 1));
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
    if (keyList == nullptr || keyIsRegistered(key) == 0) return 0;
    if (keyList == key) keyList = key->nextKey;
    if (key->prevKey != nullptr) key->prevKey->nextKey = key->nextKey;
    if (key->nextKey != nullptr) key->nextKey->prevKey = key->prevKey;

    ThreadEntry* entry = key->entries;
    while (entry != nullptr) {
        ThreadEntry* next = entry->nextEntry;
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
    return entry != nullptr ? entry->threadValue : nullptr;
}

std::int32_t keyIsRegistered(Key key) {
    for (KeyNode* node = keyList; node != nullptr; node = node->nextKey) {
        if (node == key) return 1;
    }
    return 0;
}
