// SPDX-License-Identifier: MIT
// When a thread ends, Windows destroys the windows it owns and frees their hot
// keys. A thread-local object, made when a thread first gets a message queue,
// does the same here from its destructor.
#include "platform/linux/thread_cleanup.h"

#include "platform/linux/window_system.h"

#include <algorithm>
#include <vector>

namespace tarn::win {

namespace {

class ThreadCleanup {
public:
    ThreadCleanup() : thread_(GetCurrentThreadId()) {}
    ~ThreadCleanup() { forgetThread(thread_); }
    ThreadCleanup(const ThreadCleanup&) = delete;
    ThreadCleanup& operator=(const ThreadCleanup&) = delete;

private:
    DWORD thread_;
};

}  // namespace

void enrollCallingThread() {
    thread_local ThreadCleanup cleanup;
    static_cast<void>(cleanup);
}

void forgetThread(DWORD threadId) {
    WindowSystem& system = windowSystem();
    const Lock lock(system.mutex);
    std::vector<HWND> owned;
    for (const auto& [handle, window] : system.windows) {
        if (window.ownerThread == threadId) owned.push_back(handle);
    }
    for (HWND handle : owned) removeWindow(system, handle);
    std::erase_if(system.hotKeys, [threadId](const HotKey& hotKey) { return hotKey.thread == threadId; });
    const auto queue = system.queues.find(threadId);
    if (queue == system.queues.end()) return;
    for (const auto& sent : queue->second->sent) completeSentMessage(*sent, 0);
    system.queues.erase(queue);
}

}  // namespace tarn::win
