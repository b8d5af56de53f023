// SPDX-License-Identifier: MIT
#include "platform/window_test_fixture.h"

#include "platform/linux/test_hooks.h"

namespace tarn::test {

// Registers TEST_CLASS for each test and checks afterwards that the test cleaned up; it also runs
// a second thread with its own window and message loop. SetUp takes its counts before it registers
// the class, so TearDown must unregister it before comparing them. PumpingWindowThread passes its
// window and thread id to the constructor through a promise, then pumps until WM_QUIT arrives or
// GetMessageA fails. Its window is of TEST_CLASS, so it can only be made while the fixture has
// that class registered.
void WindowSystemTest::SetUp() {
    windowScript().reset();
    clearReceivedMessages();
    windowsBefore_ = tarnWinWindowCount();
    hotKeysBefore_ = tarnWinHotKeyCount();
    classesBefore_ = tarnWinClassCount();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = recordingWindowProc;
    windowClass.hInstance = instance();
    windowClass.lpszClassName = TEST_CLASS;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
}

void WindowSystemTest::TearDown() {
    EXPECT_TRUE(UnregisterClassA(TEST_CLASS, instance()));
    EXPECT_EQ(tarnWinWindowCount(), windowsBefore_);
    EXPECT_EQ(tarnWinHotKeyCount(), hotKeysBefore_);
    EXPECT_EQ(tarnWinClassCount(), classesBefore_);
    MSG left{};
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) << "message " << left.message << " left queued";
}

HWND WindowSystemTest::createTestWindow(LPVOID param) {
    return CreateWindowExA(0, TEST_CLASS, "test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance(), param);
}

PumpingWindowThread::PumpingWindowThread(std::function<void(HWND)> setUp) : setUp_(std::move(setUp)) {
    thread_ = std::thread([this] {
        const HWND window = CreateWindowExA(0, TEST_CLASS, "pumped", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
        // Runs before the promise is set, so whatever setUp_ does on this thread is finished when
        // the constructor returns.
        if (window != nullptr && setUp_) setUp_(window);
        // Set even when no window could be made, or the constructor would wait for ever; window()
        // is then null.
        ready_.set_value({window, GetCurrentThreadId()});
        if (window == nullptr) return;
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    });
    std::tie(window_, threadId_) = ready_.get_future().get();
}

PumpingWindowThread::~PumpingWindowThread() {
    // After join() there is nothing left to wait for, and joining a second time would throw.
    if (!thread_.joinable()) return;
    // Fails harmlessly when the pump has already ended.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

void PumpingWindowThread::join() { thread_.join(); }

}  // namespace tarn::test
