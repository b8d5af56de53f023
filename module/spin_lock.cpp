// SPDX-License-Identifier: MIT
#include "module/spin_lock.h"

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
