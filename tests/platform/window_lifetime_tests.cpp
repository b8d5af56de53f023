// SPDX-License-Identifier: MIT
// Making and destroying windows: the messages the procedure gets, what the
// window keeps, and who may destroy it.
#include "platform/linux/test_hooks.h"
#include "platform/window_test_fixture.h"

#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace tarn::test {
namespace {

using Windows = WindowSystemTest;

// Gives CreateWindowExA values that can be told apart, such as 11, 22, 33 and 44 for position and
// size, so that a dropped or swapped argument shows when the window is asked for them.
TEST_F(Windows, CreationSendsNcCreateThenCreateAndKeepsTheArguments) {
    int marker = 0;
    int menuObject = 0;
    const auto menu = reinterpret_cast<HMENU>(&menuObject);
    const HWND parent = createTestWindow();
    ASSERT_NE(parent, nullptr);
    // Making the parent logged messages of its own; without this the count of two below would be
    // wrong.
    clearReceivedMessages();

    const HWND window = CreateWindowExA(WS_EX_TOPMOST, TEST_CLASS, "Hot keys", WS_POPUP, 11, 22, 33, 44, parent, menu,
                                        instance(), &marker);
    ASSERT_NE(window, nullptr);
    const std::vector<ReceivedMessage> received = receivedMessages();
    // Stops the test on a wrong count, because the next lines index the log.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_NCCREATE);
    EXPECT_EQ(received[1].message, WM_CREATE);
    for (const ReceivedMessage& message : received) {
        EXPECT_EQ(message.window, window);
        // The last argument of CreateWindowExA reaches the procedure twice, through the
        // CREATESTRUCTA of each creation message.
        EXPECT_EQ(message.createParams, &marker);
        EXPECT_EQ(message.thread, GetCurrentThreadId());
    }

    TarnWinWindowInfo info{};
    ASSERT_TRUE(tarnWinGetWindowInfo(window, &info));
    EXPECT_STREQ(info.className, TEST_CLASS);
    EXPECT_STREQ(info.windowName, "Hot keys");
    EXPECT_EQ(info.exStyle, WS_EX_TOPMOST);
    EXPECT_EQ(info.style, WS_POPUP);
    EXPECT_EQ((std::vector{info.x, info.y, info.width, info.height}), (std::vector{11, 22, 33, 44}));
    EXPECT_EQ(info.parent, parent);
    EXPECT_EQ(info.menu, menu);
    EXPECT_EQ(info.instance, instance());
    EXPECT_EQ(info.ownerThreadId, GetCurrentThreadId());

    DWORD processId = 0;
    // The thread id is the return value, while the process id comes back through the pointer.
    EXPECT_EQ(GetWindowThreadProcessId(window, &processId), GetCurrentThreadId());
    EXPECT_EQ(processId, static_cast<DWORD>(getpid()));

    // The window goes before its parent, so that both calls meet a window that still exists.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(DestroyWindow(parent));
}

// One way to make a creation fail, by a scripted answer or by the procedure destroying its own
// window, with the full list of messages that window should get, in order. `what` also becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct RefusedCreation {
    const char* what;
    LRESULT ncCreateAnswer;
    LRESULT createAnswer;
    UINT destroySelfOn;
    std::vector<UINT> expectedMessages;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const RefusedCreation& c, std::ostream* out) { *out << c.what; }

class WindowsRefusingCreation : public WindowSystemTest, public testing::WithParamInterface<RefusedCreation> {};

TEST_P(WindowsRefusingCreation, FailsAndDestroysTheWindowOnce) {
    const RefusedCreation& c = GetParam();
    // The script has to be in place before the window is made, as it is read during the creation.
    // SetUp of the next test puts the defaults back.
    windowScript().ncCreateAnswer = c.ncCreateAnswer;
    windowScript().createAnswer = c.createAnswer;
    windowScript().destroySelfOn = c.destroySelfOn;
    const int windowsBefore = tarnWinWindowCount();

    EXPECT_EQ(createTestWindow(), nullptr);
    // A failed creation gives the caller no handle, so the handle is taken from the first message
    // logged. SetUp emptied the log, so that message belongs to this window.
    const std::vector<ReceivedMessage> received = receivedMessages();
    ASSERT_FALSE(received.empty());
    // The whole list is compared, so a second WM_DESTROY or WM_NCDESTROY would fail the test just
    // as a lacking one would.
    EXPECT_EQ(receivedMessageIds(received.front().window), c.expectedMessages);
    EXPECT_FALSE(IsWindow(received.front().window));
    EXPECT_EQ(tarnWinWindowCount(), windowsBefore);
}

// Each row runs as a test of its own, named by the function at the end. A window that fails in
// WM_NCCREATE gets no WM_CREATE, but is still told of its destruction. In the last row the answer
// -1 to WM_CREATE starts the destruction, and its WM_DESTROY makes the procedure call
// DestroyWindow once more; the list stays at four messages.
INSTANTIATE_TEST_SUITE_P(
    Answers, WindowsRefusingCreation,
    testing::Values(
        RefusedCreation{"NcCreateAnswersFalse", FALSE, 0, WM_NULL, {WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}},
        RefusedCreation{"CreateAnswersMinusOne", TRUE, -1, WM_NULL, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        RefusedCreation{"DestroysItselfInNcCreate", TRUE, 0, WM_NCCREATE, {WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}},
        RefusedCreation{
            "DestroysItselfInCreate", TRUE, 0, WM_CREATE, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        // Destroying again from inside the destruction must not repeat it.
        RefusedCreation{
            "DestroysItselfAgainInDestroy", TRUE, -1, WM_DESTROY, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}}),
    [](const testing::TestParamInfo<RefusedCreation>& param) { return std::string(param.param.what); });

TEST_F(Windows, DestructionSendsDestroyThenNcDestroyAndTheHandleIsNeverReused) {
    const HWND window = createTestWindow();
    ASSERT_NE(window, nullptr);
    clearReceivedMessages();
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(receivedMessageIds(window), (std::vector{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    // The process id may be left out by passing null; a thread id of 0 means that there is no such
    // window.
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), 0u);

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    const HWND next = createTestWindow();
    // Another window now exists, and the old handle must neither name it nor come back to life, or
    // code that kept the handle would act on the wrong window.
    EXPECT_NE(next, window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(DestroyWindow(next));
}

TEST_F(Windows, OtherThreadsMayLookAtAWindowButNotDestroyOrDispatchToIt) {
    const HWND window = createTestWindow();
    ASSERT_NE(window, nullptr);
    clearReceivedMessages();
    // Read here, because the same call inside the function below would give the worker's id.
    const DWORD owner = GetCurrentThreadId();

    struct Seen {
        BOOL isWindow;
        DWORD ownerThread;
        CallOutcome destroy;
        LRESULT dispatched;
    };
    // The worker only gathers what it sees. The checks follow on the test's own thread, once
    // onOtherThread has joined the worker.
    const Seen seen = onOtherThread([window] {
        Seen result{};
        result.isWindow = IsWindow(window);
        result.ownerThread = GetWindowThreadProcessId(window, nullptr);
        SetLastError(ERROR_SUCCESS);
        result.destroy.result = DestroyWindow(window);
        result.destroy.error = GetLastError();
        // WM_APP with 1 and 2 would be answered with 3 if the procedure ran, so the 0 expected
        // below tells a refusal from a call.
        const MSG message{window, WM_APP, 1, 2, 0, {0, 0}};
        result.dispatched = DispatchMessageA(&message);
        return result;
    });
    EXPECT_TRUE(seen.isWindow);
    EXPECT_EQ(seen.ownerThread, owner);
    EXPECT_FALSE(seen.destroy.result);
    EXPECT_EQ(seen.destroy.error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(seen.dispatched, 0);
    EXPECT_TRUE(receivedMessages().empty()) << "the procedure ran for another thread";
    EXPECT_TRUE(IsWindow(window));

    // The owner's own dispatch does reach the procedure.
    const MSG message{window, WM_APP, 1, 2, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&message), 3);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(Windows, DefaultProcedureAcceptsNcCreateAndDestroysOnClose) {
    const HWND window = createTestWindow();
    ASSERT_NE(window, nullptr);
    // Called directly, so neither the log nor the script plays a part. TRUE lets a creation go on,
    // as does the 0 for WM_CREATE in the loop below.
    EXPECT_EQ(DefWindowProcA(window, WM_NCCREATE, 0, 0), TRUE);
    for (const UINT message : {WM_CREATE, WM_HOTKEY, WM_USER, WM_NULL}) {
        EXPECT_EQ(DefWindowProcA(window, message, 1, 2), 0) << message;
    }
    EXPECT_TRUE(IsWindow(window));
    clearReceivedMessages();
    // The recording procedure hands WM_CLOSE to DefWindowProcA.
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
    // WM_CLOSE comes first because the procedure logs it before passing it on; the other two
    // arrive while that call is still running.
    EXPECT_EQ(receivedMessageIds(window), (std::vector{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

}  // namespace
}  // namespace tarn::test
