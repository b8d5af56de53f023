// SPDX-License-Identifier: MIT
// Posting, peeking, getting, sending and dispatching on the calling thread.
#include "platform/window_test_fixture.h"

#include <vector>

namespace tarn::test {
namespace {

// Checks the queue functions on a single thread that both posts the messages and takes them, so
// every call finds its answer without waiting. Posted messages go through the queue to
// PeekMessageA or GetMessageA, while sent ones go straight to recordingWindowProc, whose wParam +
// lParam answer shows that it ran. Where several messages are queued, wParam serves as the label
// that tells them apart. A test has to leave the queue empty, since TearDown takes any message
// left there as a failure.
class MessageQueues : public WindowSystemTestWithWindow {};

TEST_F(MessageQueues, PeekTakesTheFirstMessagePassingTheFilter) {
    // The queue now fills in the order 10, 20, 30, 40. Messages 20 and 30 belong to the thread and
    // to no window, so a filter on window_ passes over them.
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 1, 10, 0));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 20, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_APP, 30, 0));
    ASSERT_TRUE(PostMessageA(window_, WM_APP + 1, 40, 0));

    struct Case {
        const char* what;
        HWND window;
        UINT filterMin;
        UINT filterMax;
        UINT remove;
        WPARAM expected;
    };
    // Each removing row takes its message away for the rows after it.
    const Case cases[] = {
        {"range, kept", nullptr, WM_APP, WM_APP + 5, PM_NOREMOVE, 30},
        {"range, taken", nullptr, WM_APP, WM_APP + 5, PM_REMOVE, 30},
        {"window and range", window_, WM_APP, WM_APP + 5, PM_REMOVE, 40},
        {"window, any message", window_, 0, 0, PM_REMOVE, 10},
        {"anything", nullptr, 0, 0, PM_REMOVE, 20},
    };
    // The rows leave 10, 20, 40, then 10, 20, then 20, then nothing. A match is thus also found
    // behind earlier messages that fail the filter.
    for (const Case& c : cases) {
        MSG message{};
        ASSERT_TRUE(PeekMessageA(&message, c.window, c.filterMin, c.filterMax, c.remove)) << c.what;
        EXPECT_EQ(message.wParam, c.expected) << c.what;
        EXPECT_EQ(message.pt.x, 0);
        EXPECT_EQ(message.pt.y, 0);
    }
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueues, GetMessageAnswersFalseForQuitAndMinusOneForABadWindow) {
    ASSERT_TRUE(PostMessageA(window_, WM_APP, 1, 2));
    PostQuitMessage(3);
    MSG message{};
    // The message posted before the quit request comes out first, although the request is already
    // pending.
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_APP);
    EXPECT_EQ(message.hwnd, window_);
    EXPECT_EQ(DispatchMessageA(&message), 3) << "the procedure answers wParam + lParam";
    // WM_QUIT ends even a loop filtered to other messages.
    ASSERT_EQ(GetMessageA(&message, window_, WM_USER, WM_USER), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);

    ASSERT_TRUE(DestroyWindow(window_));
    SetLastError(ERROR_SUCCESS);
    // Minus one is not zero, so a loop has to test for a result above 0, as PumpingWindowThread
    // does, or it would handle the failure as a message.
    EXPECT_EQ(GetMessageA(&message, window_, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MessageQueues, DestroyingAWindowDropsWhatWasPostedToIt) {
    ASSERT_TRUE(PostMessageA(window_, WM_APP, 1, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_APP, 2, 0));
    ASSERT_TRUE(DestroyWindow(window_));
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u) << "the thread's own message stays";
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessageA(window_, WM_APP, 1, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(ERROR_SUCCESS);
    // Zero is also a possible answer of a procedure, so only the last error shows that the call
    // failed.
    EXPECT_EQ(SendMessageA(window_, WM_APP, 1, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostThreadMessageA(0, WM_APP, 1, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(MessageQueues, SendMessageOnTheOwnerThreadCallsTheProcedureAtOnce) {
    // The fixture's window has already logged its creation messages, which would spoil the exact
    // comparison below.
    clearReceivedMessages();
    EXPECT_EQ(SendMessageA(window_, WM_APP + 3, 40, 2), 42);
    EXPECT_EQ(receivedMessageIds(window_), (std::vector{WM_APP + 3}));
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) << "nothing was queued";
    EXPECT_FALSE(TranslateMessage(&message));
}

}  // namespace
}  // namespace tarn::test
