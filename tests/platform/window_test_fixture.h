// SPDX-License-Identifier: MIT
// A fixture with one registered test class, which checks that each test
// leaves no window, hot key, class or queued message behind; and helpers to
// run code on other threads.
#pragma once

#include "platform/recording_window.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace tarn::test {

inline constexpr const char* TEST_CLASS = "TarnTestWindow";

// What a call left behind on the thread that made it.
struct CallOutcome {
    BOOL result;
    DWORD error;
};

class WindowSystemTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static HINSTANCE instance() { return GetModuleHandleA(nullptr); }
    // A window of the test class on the calling thread.
    static HWND createTestWindow(LPVOID param = nullptr);

private:
    int windowsBefore_ = 0;
    int hotKeysBefore_ = 0;
    int classesBefore_ = 0;
};

// The same, with a window of the test class made for each test on the test's
// thread and destroyed after it.
class WindowSystemTestWithWindow : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        window_ = createTestWindow();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (IsWindow(window_)) {
            EXPECT_TRUE(DestroyWindow(window_));
        }
        WindowSystemTest::TearDown();
    }
    HWND window_ = nullptr;
};

// Runs `function` on a new thread, waits for it to end and gives its result.
template <typename Function>
std::invoke_result_t<Function&> onOtherThread(Function function) {
    std::invoke_result_t<Function&> result{};
    std::thread worker([&] { result = function(); });
    worker.join();
    return result;
}

// A thread that makes a window of the test class, runs `setUp` with it, and
// then pumps its messages (GetMessageA, TranslateMessage, DispatchMessageA)
// until WM_QUIT. The constructor returns once the window is made.
class PumpingWindowThread {
public:
    explicit PumpingWindowThread(std::function<void(HWND)> setUp = {});
    ~PumpingWindowThread();
    PumpingWindowThread(const PumpingWindowThread&) = delete;
    PumpingWindowThread& operator=(const PumpingWindowThread&) = delete;

    HWND window() const { return window_; }
    DWORD threadId() const { return threadId_; }
    // Waits for the pump to end (after WM_QUIT) and the thread with it.
    void join();

private:
    std::function<void(HWND)> setUp_;
    std::promise<std::pair<HWND, DWORD>> ready_;
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
};

}  // namespace tarn::test
