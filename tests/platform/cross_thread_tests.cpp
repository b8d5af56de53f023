// SPDX-License-Identifier: MIT
// Windows, hot keys and messages across threads: delivery to the owner's
// queue, refusals to other threads, and cleanup when a thread ends.
#include "platform/linux/test_hooks.h"
#include "platform/window_test_fixture.h"

#include <atomic>
#include <future>
#include <vector>

namespace tarn::test {
namespace {

constexpr int HOT_KEY_ID = 5;
constexpr UINT MODIFIERS = MOD_CONTROL | MOD_SHIFT;
// The virtual-key code of a letter is its upper-case ASCII value, so the character can be passed
// directly.
constexpr UINT KEY = 'H';

using CrossThread = WindowSystemTest;

TEST_F(CrossThread, HotKeyReachesTheOwnerThreadWhoseProcedureDestroysTheWindow) {
    // Both switches are set before the owner thread starts. Without quitOnDestroy no WM_QUIT would
    // follow the window's end, and the join below would wait for ever.
    windowScript().destroySelfOn = WM_HOTKEY;
    windowScript().quitOnDestroy = true;
    // The hot key is registered in the callback because RegisterHotKey must be called on the
    // thread that owns the window.
    PumpingWindowThread owner(
        [](HWND window) { ASSERT_TRUE(RegisterHotKey(window, HOT_KEY_ID, MODIFIERS | MOD_NOREPEAT, KEY)); });
    ASSERT_NE(owner.window(), nullptr);
    // Drops the messages of the window's creation, so the count of three below covers only the hot
    // key and the destruction.
    clearReceivedMessages();

    ASSERT_TRUE(tarnWinPressHotKey(MODIFIERS, KEY));
    owner.join();  // the pump ends with the WM_QUIT posted from WM_DESTROY

    const std::vector<ReceivedMessage> received = receivedMessages();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].message, WM_HOTKEY);
    EXPECT_EQ(received[0].window, owner.window());
    EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(HOT_KEY_ID));
    // The low word holds the modifiers and the high word the key: control 2 plus shift 4 gives 6,
    // and 'H' is 0x48, so the value is 0x00480006. MOD_NOREPEAT is not reported.
    EXPECT_EQ(received[0].lParam, static_cast<LPARAM>((KEY << 16) | MODIFIERS));
    EXPECT_EQ(received[1].message, WM_DESTROY);
    EXPECT_EQ(received[2].message, WM_NCDESTROY);
    for (const ReceivedMessage& message : received) EXPECT_EQ(message.thread, owner.threadId());
    EXPECT_FALSE(IsWindow(owner.window()));
    EXPECT_FALSE(tarnWinPressHotKey(MODIFIERS, KEY)) << "the window's hot key went with it";
}

TEST_F(CrossThread, AnotherThreadsWindowAndHotKeysAreRefusedToThisThread) {
    PumpingWindowThread owner([](HWND window) { ASSERT_TRUE(RegisterHotKey(window, HOT_KEY_ID, MODIFIERS, KEY)); });
    ASSERT_NE(owner.window(), nullptr);
    const int hotKeysBefore = tarnWinHotKeyCount();

    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so the window has to be
        // passed in as an argument.
        BOOL (*call)(HWND);
        DWORD expectedError;
    };
    const Case cases[] = {
        {"combination held by the other thread", [](HWND) { return RegisterHotKey(nullptr, 1, MODIFIERS, KEY); },
         ERROR_HOTKEY_ALREADY_REGISTERED},
        {"register on its window", [](HWND w) { return RegisterHotKey(w, 1, MOD_ALT, KEY); },
         ERROR_WINDOW_OF_OTHER_THREAD},
        {"unregister from its window", [](HWND w) { return UnregisterHotKey(w, HOT_KEY_ID); },
         ERROR_WINDOW_OF_OTHER_THREAD},
        {"destroy its window", [](HWND w) { return DestroyWindow(w); }, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Resets the error code, so that one left by the previous case cannot pass for this case's
        // result.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.call(owner.window())) << c.what;
        EXPECT_EQ(GetLastError(), c.expectedError) << c.what;
    }
    // None of the refused calls may have added or removed a registration.
    EXPECT_EQ(tarnWinHotKeyCount(), hotKeysBefore);
    EXPECT_TRUE(IsWindow(owner.window()));
    EXPECT_EQ(GetWindowThreadProcessId(owner.window(), nullptr), owner.threadId());
}

TEST_F(CrossThread, SendMessageRunsOnTheOwnerThreadAndReturnsItsAnswer) {
    windowScript().quitOnDestroy = true;
    PumpingWindowThread owner;
    ASSERT_NE(owner.window(), nullptr);
    clearReceivedMessages();

    // The window's procedure answers WM_APP with wParam + lParam, so 40 + 2 must come back across
    // the threads as 42.
    EXPECT_EQ(SendMessageA(owner.window(), WM_APP, 40, 2), 42);
    EXPECT_EQ(SendMessageA(owner.window(), WM_APP + 1, 1, 1), 2);
    // Closing makes DefWindowProcA destroy the window on its own thread.
    ASSERT_TRUE(PostMessageA(owner.window(), WM_CLOSE, 0, 0));
    owner.join();

    const std::vector<ReceivedMessage> received = receivedMessages();
    std::vector<UINT> ids;
    for (const ReceivedMessage& message : received) {
        ids.push_back(message.message);
        EXPECT_EQ(message.thread, owner.threadId());
    }
    // The two sent messages come first, since each send returned before WM_CLOSE was posted. The
    // destruction messages follow from handling WM_CLOSE.
    EXPECT_EQ(ids, (std::vector{WM_APP, WM_APP + 1, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(owner.window()));
}

// Sends back to the main thread's window while the main thread is itself
// waiting in SendMessageA to this window.
std::atomic<HWND> mainWindow{nullptr};
LRESULT CALLBACK sendingBackProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This inner send can finish only if the main thread serves incoming sends while blocked in
    // its own SendMessageA. Otherwise each thread would wait for the other.
    if (message == WM_APP) return SendMessageA(mainWindow.load(), WM_APP, wParam, lParam) + 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(CrossThread, SendersThatSendToEachOtherAreBothServed) {
    constexpr const char* SENDING_BACK_CLASS = "TarnSendingBack";
    WNDCLASSA windowClass{};
    // A class with its own procedure, which does not record what it receives. Only the main
    // window's messages therefore appear in the list checked below.
    windowClass.lpfnWndProc = sendingBackProc;
    windowClass.hInstance = instance();
    windowClass.lpszClassName = SENDING_BACK_CLASS;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    mainWindow = createTestWindow();
    ASSERT_NE(mainWindow.load(), nullptr);

    std::promise<HWND> made;
    // The promise is captured by reference, so the thread has to be joined before this test
    // returns.
    std::thread owner([&made, SENDING_BACK_CLASS] {
        const HWND window = CreateWindowExA(0, SENDING_BACK_CLASS, nullptr, 0, 0, 0, 1, 1, nullptr, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
        // Set even when the window could not be created, so the main thread does not hang in get()
        // and can fail on the null handle instead.
        made.set_value(window);
        MSG message{};
        while (window != nullptr && GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    });
    const HWND sendingBack = made.get_future().get();
    ASSERT_NE(sendingBack, nullptr);

    clearReceivedMessages();
    // The main window's procedure answers 40 + 2 on the main thread, which is
    // waiting in this call; the other window adds one.
    EXPECT_EQ(SendMessageA(sendingBack, WM_APP, 40, 2), 43);
    const std::vector<ReceivedMessage> received = receivedMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, mainWindow.load());
    EXPECT_EQ(received[0].thread, GetCurrentThreadId());

    // WM_QUIT makes GetMessageA return 0 and ends the loop. The thread's window goes with the
    // thread, which must happen before the class is unregistered, since that fails while a window
    // of the class exists.
    ASSERT_TRUE(PostThreadMessageA(GetWindowThreadProcessId(sendingBack, nullptr), WM_QUIT, 0, 0));
    owner.join();
    EXPECT_TRUE(DestroyWindow(mainWindow.load()));
    EXPECT_TRUE(UnregisterClassA(SENDING_BACK_CLASS, instance()));
}

TEST_F(CrossThread, EndingAThreadRemovesItsWindowsAndHotKeysSilently) {
    const int windowsBefore = tarnWinWindowCount();
    const int hotKeysBefore = tarnWinHotKeyCount();
    struct Made {
        std::vector<HWND> windows;
        int windowsWhileAlive;
        int hotKeysWhileAlive;
    };
    // The counts are taken inside the thread, because its windows and hot keys no longer exist
    // once it has ended.
    const Made made = onOtherThread([] {
        Made result{};
        result.windows = {createTestWindow(), createTestWindow()};
        // The same id is used for a window and, on the next line, for the thread itself. They are
        // separate registrations, so the count must rise by two.
        RegisterHotKey(result.windows[0], HOT_KEY_ID, MODIFIERS, KEY);
        RegisterHotKey(nullptr, HOT_KEY_ID, MODIFIERS, 'J');
        // This thread never runs a message loop, so both posted messages are still queued when it
        // ends. They must vanish with it rather than reach the window's procedure.
        PostMessageA(result.windows[1], WM_APP, 0, 0);
        PostMessageA(nullptr, WM_APP, 0, 0);
        result.windowsWhileAlive = tarnWinWindowCount();
        result.hotKeysWhileAlive = tarnWinHotKeyCount();
        return result;
    });
    EXPECT_EQ(made.windowsWhileAlive, windowsBefore + 2);
    EXPECT_EQ(made.hotKeysWhileAlive, hotKeysBefore + 2);
    for (const HWND window : made.windows) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsWindow(window));
        // Only the creation messages were recorded: neither the posted WM_APP nor a WM_DESTROY
        // reached the procedure.
        EXPECT_EQ(receivedMessageIds(window), (std::vector{WM_NCCREATE, WM_CREATE})) << "no procedure call at exit";
    }
    EXPECT_EQ(tarnWinWindowCount(), windowsBefore);
    EXPECT_EQ(tarnWinHotKeyCount(), hotKeysBefore);
    // The combinations are free for this thread now.
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MODIFIERS, KEY));
    EXPECT_TRUE(RegisterHotKey(nullptr, 2, MODIFIERS, 'J'));
    // Gives both combinations back, so that they do not stay registered to this thread after the
    // test.
    EXPECT_TRUE(UnregisterHotKey(nullptr, 1));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 2));
}

}  // namespace
}  // namespace tarn::test
