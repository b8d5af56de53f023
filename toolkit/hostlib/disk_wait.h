// SPDX-License-Identifier: MIT
// A thread about to wait for the disk (a read that may miss the cache, a
// flush) says so with a DiskWait around the call. A pool that lets only so
// many of its threads compute at once gives the waiting thread's turn to
// another meanwhile: the thread's hooks, set by that pool, hand the turn
// back and take it again. Without hooks a DiskWait does nothing.
// Never put one where the thread holds a lock that threads with a turn may
// wait for: coming back, it waits for a turn, which those threads hold.
#pragma once

namespace tarn::host {

struct DiskWaitHooks {
    void (*begin)(void* context) = nullptr;  // the thread starts waiting
    void (*end)(void* context) = nullptr;    // and is done
    void* context = nullptr;
};

// The calling thread's hooks (null: none), for as long as `hooks` lives.
void setThreadDiskWaitHooks(const DiskWaitHooks* hooks);

class DiskWait {
public:
    DiskWait();
    ~DiskWait();
    DiskWait(const DiskWait&) = delete;
    DiskWait& operator=(const DiskWait&) = delete;

private:
    const DiskWaitHooks* hooks_;
};

}  // namespace tarn::host
