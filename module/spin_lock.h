// SPDX-License-Identifier: MIT
// The module's spin lock: one word, zero when open, taken and released with
// interlocked operations. It guards the key registry and the context store.
#pragma once

#include "platform/win32.h"

void lockAcquire(volatile LONG* lock);
void lockRelease(volatile LONG* lock);

// Holds a spin lock for its scope: acquired on construction, released when
// the guard goes out of scope, so every early return releases it too.
class SpinLockGuard {
public:
    explicit SpinLockGuard(volatile LONG* lock) : lock_(lock) { lockAcquire(lock_); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;
    ~SpinLockGuard() { lockRelease(lock_); }

private:
    volatile LONG* lock_;
};
