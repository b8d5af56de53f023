// SPDX-License-Identifier: MIT
// Registering hot keys, and what pressing them posts, on one thread.
#include "platform/linux/test_hooks.h"
#include "platform/window_test_fixture.h"

#include <vector>

namespace tarn::test {
namespace {

// Tries registering, unregistering and pressing hot keys against the window that the fixture makes
// for each test. A press that matches has to queue WM_HOTKEY, and the test then takes that message
// with PeekMessageA on its own thread, so no message loop is needed. Refusals are judged by the
// return value, the last error and, in places, the count of registered hot keys. What a test
// registers must be gone again at its end, because the fixture compares that count with the one
// from before and expects an empty queue.
constexpr UINT CTRL_ALT = MOD_CONTROL | MOD_ALT;
constexpr UINT KEY_K = 'K';

class HotKeys : public WindowSystemTestWithWindow {};

TEST_F(HotKeys, AHeldCombinationOrIdIsRefused) {
    ASSERT_TRUE(RegisterHotKey(window_, 1, CTRL_ALT, KEY_K));
    const HWND second = createTestWindow();
    ASSERT_NE(second, nullptr);

    struct Case {
        const char* what;
        HWND window;
        int id;
        UINT modifiers;
        UINT virtualKey;
        BOOL expected;
    };
    // The registration made above, id 1 of window_ on CTRL_ALT and K, stays in force for all rows.
    // A row clashes with it by the combination, whatever its window and id, or by the pair of
    // window and id, whatever its key. Id 1 of `second` with MOD_SHIFT shares neither and is
    // accepted.
    const Case cases[] = {
        {"same combination, other id", window_, 2, CTRL_ALT, KEY_K, FALSE},
        {"same combination with MOD_NOREPEAT", window_, 2, CTRL_ALT | MOD_NOREPEAT, KEY_K, FALSE},
        {"same combination, other window", second, 1, CTRL_ALT, KEY_K, FALSE},
        {"same combination, no window", nullptr, 1, CTRL_ALT, KEY_K, FALSE},
        {"same window and id, other key", window_, 1, CTRL_ALT, 'L', FALSE},
        {"other key", window_, 2, CTRL_ALT, 'L', TRUE},
        {"other modifiers", window_, 3, MOD_CONTROL, KEY_K, TRUE},
        {"same id on another window", second, 1, MOD_SHIFT, KEY_K, TRUE},
    };
    for (const Case& c : cases) {
        const int before = tarnWinHotKeyCount();
        // Cleared before the call, so that an error left by an earlier row cannot satisfy the
        // check below.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(RegisterHotKey(c.window, c.id, c.modifiers, c.virtualKey), c.expected) << c.what;
        if (c.expected) {
            EXPECT_EQ(tarnWinHotKeyCount(), before + 1) << c.what;
            // Undone at once, so that each row meets only the first registration.
            EXPECT_TRUE(UnregisterHotKey(c.window, c.id)) << c.what;
        } else {
            EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED) << c.what;
            EXPECT_EQ(tarnWinHotKeyCount(), before) << c.what;
        }
    }
    EXPECT_TRUE(DestroyWindow(second));
    EXPECT_TRUE(UnregisterHotKey(window_, 1));
}

TEST_F(HotKeys, UnregisteringFreesTheCombinationForANewRegistration) {
    ASSERT_TRUE(RegisterHotKey(window_, 1, CTRL_ALT | MOD_NOREPEAT, KEY_K));
    EXPECT_TRUE(UnregisterHotKey(window_, 1));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(UnregisterHotKey(window_, 1));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    // A press that matches nothing must post nothing either, or TearDown would find the message in
    // the queue.
    EXPECT_FALSE(tarnWinPressHotKey(CTRL_ALT, KEY_K));
    // The first registration had MOD_NOREPEAT and this one has not, but both name the same
    // combination, so this succeeds only because the first is gone.
    EXPECT_TRUE(RegisterHotKey(window_, 1, CTRL_ALT, KEY_K));
    EXPECT_TRUE(UnregisterHotKey(window_, 1));
}

TEST_F(HotKeys, AWindowThatIsGoneCannotHoldHotKeys) {
    ASSERT_TRUE(RegisterHotKey(window_, 1, CTRL_ALT, KEY_K));
    ASSERT_TRUE(RegisterHotKey(window_, 2, CTRL_ALT, 'L'));
    const int before = tarnWinHotKeyCount();
    // Nothing is unregistered beforehand: the destruction itself has to release both hot keys, and
    // the count falls by two.
    ASSERT_TRUE(DestroyWindow(window_));
    EXPECT_EQ(tarnWinHotKeyCount(), before - 2);
    EXPECT_FALSE(tarnWinPressHotKey(CTRL_ALT, KEY_K));

    SetLastError(ERROR_SUCCESS);
    // MOD_SHIFT with K was free all along, so only the dead window handle can cause this refusal.
    EXPECT_FALSE(RegisterHotKey(window_, 3, MOD_SHIFT, KEY_K));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Both combinations are free again.
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, CTRL_ALT, KEY_K));
    EXPECT_TRUE(RegisterHotKey(nullptr, 2, CTRL_ALT, 'L'));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 1));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 2));
}

TEST_F(HotKeys, PressingPostsHotKeyWithIdModifiersAndKey) {
    struct Case {
        UINT registered;
        UINT pressed;
        UINT reported;
        UINT virtualKey;
    };
    // MOD_NOREPEAT plays no part in matching, nor in what is reported.
    const Case cases[] = {
        {MOD_ALT, MOD_ALT, MOD_ALT, 'A'},
        {MOD_CONTROL | MOD_NOREPEAT, MOD_CONTROL, MOD_CONTROL, 0x70},
        {MOD_SHIFT | MOD_WIN, MOD_SHIFT | MOD_WIN | MOD_NOREPEAT, MOD_SHIFT | MOD_WIN, 0xBF},
    };
    for (const Case& c : cases) {
        constexpr int ID = 0x42;
        ASSERT_TRUE(RegisterHotKey(window_, ID, c.registered, c.virtualKey));
        // The XOR flips MOD_ALT alone: the first row is pressed with no modifier, the second with
        // Ctrl and Alt, the third with Alt added. None of these equals what was registered.
        EXPECT_FALSE(tarnWinPressHotKey(c.pressed ^ MOD_ALT, c.virtualKey)) << "other modifiers";
        EXPECT_TRUE(tarnWinPressHotKey(c.pressed, c.virtualKey));

        MSG message{};
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.hwnd, window_);
        EXPECT_EQ(message.message, WM_HOTKEY);
        EXPECT_EQ(message.wParam, static_cast<WPARAM>(ID));
        // The low word of lParam holds the modifiers and the high word the key. The first row
        // gives 0x00410001, from MOD_ALT (1) and 'A' (0x41).
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(message.lParam)), c.reported);
        EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(message.lParam)), c.virtualKey);
        EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "one press, one message";
        EXPECT_TRUE(UnregisterHotKey(window_, ID));
    }
}

TEST_F(HotKeys, WithoutAWindowTheHotKeyGoesToTheRegisteringThread) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_WIN, 'Q'));
    SetLastError(ERROR_SUCCESS);
    // A null window forms a pair with the id as well: the key is another one, yet id 7 is taken on
    // this thread.
    EXPECT_FALSE(RegisterHotKey(nullptr, 7, MOD_WIN, 'R'));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    ASSERT_TRUE(tarnWinPressHotKey(MOD_WIN, 'Q'));

    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 7u);
    // 'Q' is 0x51 and MOD_WIN is 8, so the whole value is 0x00510008.
    EXPECT_EQ(message.lParam, static_cast<LPARAM>(('Q' << 16) | MOD_WIN));
    // Another thread's hot key of the same id is a different one.
    const CallOutcome foreign = onOtherThread([] {
        // The last error belongs to the thread that made the call, so it is read in here and
        // carried back with the result.
        SetLastError(ERROR_SUCCESS);
        return CallOutcome{UnregisterHotKey(nullptr, 7), GetLastError()};
    });
    EXPECT_FALSE(foreign.result);
    EXPECT_EQ(foreign.error, ERROR_HOTKEY_NOT_REGISTERED);
    // Succeeds only if the failed attempt on the other thread left this registration alone.
    EXPECT_TRUE(UnregisterHotKey(nullptr, 7));
}

}  // namespace
}  // namespace tarn::test
