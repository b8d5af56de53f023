// SPDX-License-Identifier: MIT
#include "platform/recording_window.h"

#include <mutex>

namespace tarn::test {

namespace {

// Holds one message log and one script for the whole test program: recordingWindowProc logs each
// message it gets and then acts and answers by the script. The log is guarded by logMutex, because
// a procedure runs on the thread that owns its window while a test may read the log from another.
// The script does without a lock, as its fields are atomic. The fixture's SetUp resets both, so no
// test inherits answers or messages from the one before.
std::mutex logMutex;
std::vector<ReceivedMessage> log;

void record(const ReceivedMessage& message) {
    const std::lock_guard lock(logMutex);
    log.push_back(message);
}

}  // namespace

void WindowScript::reset() {
    ncCreateAnswer = TRUE;
    createAnswer = 0;
    destroySelfOn = WM_NULL;
    quitOnDestroy = false;
}

WindowScript& windowScript() {
    static WindowScript script;
    return script;
}

LRESULT CALLBACK recordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool creating = message == WM_NCCREATE || message == WM_CREATE;
    // Only in these two messages is lParam known to point to a CREATESTRUCTA; in others it can be
    // a plain number that must not be dereferenced.
    const LPVOID createParams = creating ? reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams : nullptr;
    // Logged before anything else happens, because DestroyWindow below calls this procedure again,
    // and the nested messages must come later in the log.
    record(ReceivedMessage{window, message, wParam, lParam, GetCurrentThreadId(), createParams});

    WindowScript& script = windowScript();
    if (message == script.destroySelfOn) DestroyWindow(window);
    if (message == WM_DESTROY && script.quitOnDestroy) PostQuitMessage(0);
    if (message == WM_NCCREATE) return script.ncCreateAnswer;
    if (message == WM_CREATE) return script.createAnswer;
    if (message >= WM_APP) return static_cast<LRESULT>(wParam) + lParam;
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<ReceivedMessage> receivedMessages() {
    const std::lock_guard lock(logMutex);
    return log;
}

std::vector<UINT> receivedMessageIds(HWND window) {
    std::vector<UINT> ids;
    // Walks over a copy, so the lock is held only while the log is copied.
    for (const ReceivedMessage& message : receivedMessages()) {
        if (message.window == window) ids.push_back(message.message);
    }
    return ids;
}

void clearReceivedMessages() {
    const std::lock_guard lock(logMutex);
    log.clear();
}

}  // namespace tarn::test
