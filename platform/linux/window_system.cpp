// SPDX-License-Identifier: MIT
// The window system's tables and the helpers that work on them under its mutex.
#include "platform/linux/window_system.h"

#include "platform/linux/thread_cleanup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace tarn::win {

WindowSystem& windowSystem() {
    // Deliberately leaked: thread-local cleanups run during exit, possibly
    // after static destructors would have run.
    static WindowSystem* const system = new WindowSystem;
    return *system;
}

std::string foldCase(std::string_view name) {
    std::string folded(name);
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
    // may be, hence the unsigned char.
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

Window* findWindow(WindowSystem& system, HWND window) {
    const auto found = system.windows.find(window);
    // The pointer survives other windows being added or removed, but not this one's removal, so it
    // should not be used once the mutex is released.
    return found == system.windows.end() ? nullptr : &found->second;
}

MessageQueue* findQueue(WindowSystem& system, DWORD threadId) {
    const auto found = system.queues.find(threadId);
    return found == system.queues.end() ? nullptr : found->second.get();
}

MessageQueue& callingThreadQueue(WindowSystem& system) {
    const DWORD thread = GetCurrentThreadId();
    // The lookup inserts an empty entry for a new thread, so enrolment happens once, when its
    // queue is made.
    std::unique_ptr<MessageQueue>& queue = system.queues[thread];
    if (!queue) {
        queue = std::make_unique<MessageQueue>();
        enrollCallingThread();
    }
    return *queue;
}

namespace {
DWORD millisecondsSinceBoot() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps after 49.7 days, as the Windows tick count does.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}
}  // namespace

void postToQueue(MessageQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queue.posted.push_back(MSG{window, message, wParam, lParam, millisecondsSinceBoot(), POINT{0, 0}});
    queue.wake.notify_all();
}

void removeWindow(WindowSystem& system, HWND window) {
    const auto found = system.windows.find(window);
    if (found == system.windows.end()) return;
    // Hot keys that belong to a thread have a null window and stay.
    std::erase_if(system.hotKeys, [window](const HotKey& hotKey) { return hotKey.window == window; });
    if (MessageQueue* queue = findQueue(system, found->second.ownerThread)) {
        std::erase_if(queue->posted, [window](const MSG& message) { return message.hwnd == window; });
    }
    // Erased last, because the owner's thread id is read from this entry above.
    system.windows.erase(found);
}

void completeSentMessage(SentMessage& sent, LRESULT result) {
    sent.result = result;
    // The sender's `wake` also fires for messages posted to it, so `done` is what tells it that
    // the result is ready.
    sent.done = true;
    sent.replyTo->wake.notify_all();
}

int copyName(const std::string& name, char* target, int capacity) {
    if (target == nullptr || capacity <= 0) return 0;
    // One byte is kept for the terminator: "Button" with capacity 5 gives min(6, 4) = 4, so "Butt"
    // is stored and 4 returned. Capacity 1 stores just the terminator.
    const int length = std::min(static_cast<int>(name.size()), capacity - 1);
    std::memcpy(target, name.data(), static_cast<std::size_t>(length));
    target[length] = '\0';
    return length;
}

}  // namespace tarn::win
