// SPDX-License-Identifier: MIT
// A window procedure for tests: it writes down every message it gets, on
// which thread, and answers as the test has scripted.
#pragma once

#include "platform/win32.h"

#include <atomic>
#include <vector>

namespace tarn::test {

struct ReceivedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
    LPVOID createParams;  // lpCreateParams of WM_NCCREATE and WM_CREATE, else null
};

// How recordingWindowProc answers. Atomic, since owner threads read it.
struct WindowScript {
    std::atomic<LRESULT> ncCreateAnswer{TRUE};
    std::atomic<LRESULT> createAnswer{0};
    std::atomic<UINT> destroySelfOn{WM_NULL};  // the procedure destroys its window on this message
    std::atomic<bool> quitOnDestroy{false};    // and posts WM_QUIT on WM_DESTROY
    void reset();
};

WindowScript& windowScript();

// Messages at WM_APP and above are answered with wParam + lParam, which
// shows that the procedure ran and its answer came back; others go to
// DefWindowProcA.
LRESULT CALLBACK recordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

std::vector<ReceivedMessage> receivedMessages();
std::vector<UINT> receivedMessageIds(HWND window);
void clearReceivedMessages();

}  // namespace tarn::test
