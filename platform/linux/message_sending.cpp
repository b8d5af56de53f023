// SPDX-License-Identifier: MIT
// SendMessageA: a window of the calling thread has its procedure called at
// once; another thread's window gets the message through its owner's queue,
// ahead of posted messages, while the sender waits for the answer.
#include "platform/linux/sent_messages.h"

using namespace tarn::win;

namespace tarn::win {

bool runOneSentMessage(Lock& lock, WindowSystem& system, MessageQueue& queue) {
    if (queue.sent.empty()) return false;
    const std::shared_ptr<SentMessage> sent = queue.sent.front();
    queue.sent.pop_front();
    // The window may have gone while the message waited.
    const Window* window = findWindow(system, sent->window);
    const WNDPROC procedure = window != nullptr ? window->procedure : nullptr;
    LRESULT result = 0;
    if (procedure != nullptr) {
        lock.unlock();
        result = procedure(sent->window, sent->message, sent->wParam, sent->lParam);
        lock.lock();
    }
    completeSentMessage(*sent, result);
    return true;
}

}  // namespace tarn::win

extern "C" {

TARN_WIN_API LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = windowSystem();
    Lock lock(system.mutex);
    const Window* window = findWindow(system, handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (window->ownerThread == GetCurrentThreadId()) {
        const WNDPROC procedure = window->procedure;
        lock.unlock();
        return procedure(handle, message, wParam, lParam);
    }
    MessageQueue* target = findQueue(system, window->ownerThread);
    if (target == nullptr) return 0;
    MessageQueue& own = callingThreadQueue(system);
    const auto sent = std::make_shared<SentMessage>(SentMessage{handle, message, wParam, lParam, &own, 0, false});
    target->sent.push_back(sent);
    target->wake.notify_all();
    // While waiting, run what others send to this thread, so that two
    // threads sending to each other do not wait on each other for ever.
    while (!sent->done) {
        if (!runOneSentMessage(lock, system, own)) own.wake.wait(lock);
    }
    return sent->result;
}

}  // extern "C"
