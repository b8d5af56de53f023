// SPDX-License-Identifier: MIT
// The hot-key window on the native window system: set, press, callback,
// refuse, clear, and the release of a window that another thread owns.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "module/module_state.h"

namespace tarn::test {
namespace {

// Drives the hot-key functions through real registrations, windows and messages, and checks both
// the thread's context and what the window system reports. A set creates a window on the calling
// thread; a press travels through that thread's message queue to onHotKey, which records it in
// presses and answers with callbackAnswer. Both are shared by the tests and reset before each one.
// Hot keys are held system-wide, so a test has to give its combination back or later ones would be
// refused it. The tests with a second thread use promises to fix the order of steps.
constexpr std::int32_t KEY_K = 0x4B;
constexpr std::int32_t KEY_J = 0x4A;

// One call of the callback, with its arguments as received.
struct Press {
    std::int32_t keyCode;
    std::uint32_t modifiers;
    std::intptr_t userValue;
};
std::vector<Press> presses;
// RESULT_OK lets the window live on after a press; the refusal test sets 0 to have it destroyed.
std::int32_t callbackAnswer = RESULT_OK;

// Records the press before answering, so a refused press is counted too.
std::int32_t TARN_CALL onHotKey(std::int32_t keyCode, std::uint32_t modifiers, std::intptr_t userValue) {
    presses.push_back({keyCode, modifiers, userValue});
    return callbackAnswer;
}

class HotKeyTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        presses.clear();
        callbackAnswer = RESULT_OK;
    }
    void TearDown() override {
        ThreadContext* context = tcxCurrent();
        // Gives back the window and combination of a test that left them set. The result is
        // ignored because a window without a registered hot key reports failure even though it is
        // destroyed.
        if (context->hotKeyWindow != nullptr) hkClearHotKey(context);
        ModuleTest::TearDown();
    }
    // Presses the combination and lets this thread's message loop deliver
    // it; true when the callback ran for it.
    static bool press(std::uint32_t modifiers, std::int32_t key) {
        // Compared with the count before the press, so earlier presses in the same test do not
        // pass for this one.
        const std::size_t before = presses.size();
        return pressHotKey(modifiers, static_cast<UINT>(key), [&] { return presses.size() > before; });
    }
    // A press that must not reach the callback: waits a short while only.
    static bool pressIgnored(std::uint32_t modifiers, std::int32_t key) {
        // Success here means running out of time, so each call on Windows costs the full 300 ms;
        // the default patience would make it five seconds.
        const std::size_t before = presses.size();
        return !pressHotKey(
            modifiers, static_cast<UINT>(key), [&] { return presses.size() > before; }, std::chrono::milliseconds(300));
    }
};

// The same clearing call fails while nothing is set and succeeds after a set, so its result tells
// whether there was a hot key to remove.
TEST_F(HotKeyTest, AKeyCodeOfZeroOrANullCallbackClears) {
    EXPECT_EQ(hkSetHotKey(0, MOD_CONTROL, onHotKey, 1), ERR_HOTKEY_CLEAR);
    EXPECT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, nullptr, 1), ERR_HOTKEY_CLEAR);
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 1), RESULT_OK);
    EXPECT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, nullptr, 1), RESULT_OK);  // cleared the one just set
    EXPECT_EQ(tcxCurrent()->hotKeyWindow, nullptr);
    EXPECT_EQ(windowsOfClass(HK_CLASS_NAME), 0);
    EXPECT_FALSE(hotKeyHeld(MOD_CONTROL, KEY_K));
}

TEST_F(HotKeyTest, SettingMakesAHiddenWindowWhoseHotKeyCallsTheCallback) {
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL | MOD_ALT, onHotKey, 42), RESULT_OK);
    ThreadContext* context = tcxCurrent();
    ASSERT_NE(context->hotKeyWindow, nullptr);
    EXPECT_EQ(context->hotKeyCode, KEY_K);
    EXPECT_EQ(context->hotKeyModifiers, MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(context->hotKeyUserValue, 42);

    HWND window = context->hotKeyWindow;
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    EXPECT_STREQ(className, HK_CLASS_NAME);
    // The call returns a signed LONG; the cast makes it a flag word that can be tested against the
    // style bits.
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 20);
    EXPECT_EQ(rect.bottom - rect.top, 20);
    // With no owner, the window does not depend on another window's lifetime.
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)), GetModuleHandleA(nullptr));
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    // The probe inside hotKeyHeld is refused only if the registration really reached the window
    // system, not just the context.
    EXPECT_TRUE(hotKeyHeld(MOD_CONTROL | MOD_ALT, KEY_K));

    EXPECT_TRUE(pressIgnored(MOD_CONTROL, KEY_K));  // another combination
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(press(MOD_CONTROL | MOD_ALT, KEY_K));
    EXPECT_TRUE(press(MOD_CONTROL | MOD_ALT, KEY_K));  // a callback that accepts keeps the window
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].keyCode, KEY_K);
    EXPECT_EQ(presses[1].modifiers, MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(presses[1].userValue, 42);
    EXPECT_TRUE(IsWindow(context->hotKeyWindow));
}

TEST_F(HotKeyTest, ClearingUnregistersAndDestroysAndASecondClearFails) {
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_SHIFT, onHotKey, 0), RESULT_OK);
    // Kept aside because the clear empties the context's field, and the test still has to ask
    // about the old window.
    HWND window = tcxCurrent()->hotKeyWindow;
    EXPECT_EQ(hkClearHotKey(tcxCurrent()), RESULT_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(tcxCurrent()->hotKeyWindow, nullptr);
    EXPECT_FALSE(hotKeyHeld(MOD_SHIFT, KEY_K));
    EXPECT_EQ(tcxCurrent()->hotKeyCode, KEY_K);  // the stored values stay
    EXPECT_EQ(hkClearHotKey(tcxCurrent()), ERR_HOTKEY_CLEAR);
    // Checks the delivery as well as the registration: nothing may reach the callback after the
    // clear.
    EXPECT_TRUE(pressIgnored(MOD_SHIFT, KEY_K));
}

// Replaces twice, first with the same combination and then with a different one; each time the
// previous window must be gone, and only the last user value may arrive.
TEST_F(HotKeyTest, ASecondSetReplacesTheFirstHotKeyAndWindow) {
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 1), RESULT_OK);
    HWND first = tcxCurrent()->hotKeyWindow;
    // The same combination again: it registers only if the first was given up.
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 2), RESULT_OK);
    HWND second = tcxCurrent()->hotKeyWindow;
    EXPECT_FALSE(IsWindow(first));
    EXPECT_NE(first, second);
    ASSERT_EQ(hkSetHotKey(KEY_J, MOD_ALT, onHotKey, 3), RESULT_OK);
    EXPECT_FALSE(IsWindow(second));
    // Exactly one window left shows that neither earlier set leaked its own.
    EXPECT_EQ(windowsOfClass(HK_CLASS_NAME), 1);
    EXPECT_FALSE(hotKeyHeld(MOD_CONTROL, KEY_K));
    EXPECT_TRUE(hotKeyHeld(MOD_ALT, KEY_J));
    EXPECT_TRUE(pressIgnored(MOD_CONTROL, KEY_K));
    EXPECT_TRUE(press(MOD_ALT, KEY_J));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].userValue, 3);
}

// Another thread plays a different program that already holds Ctrl+K. The refused set must leave
// no window behind but does leave its arguments in the context, and the same key can be set once
// the holder lets go.
TEST_F(HotKeyTest, ACombinationHeldElsewhereIsRefused) {
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "OtherProgram";
        RegisterClassA(&windowClass);
        HWND other =
            CreateWindowExA(0, "OtherProgram", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Registered on the thread that created the window, as Windows requires; destroying the
        // window below frees the combination.
        RegisterHotKey(other, 1, MOD_CONTROL, KEY_K);
        held.set_value();
        // Keeps the thread alive, since its window and hot key would vanish with it.
        done.get_future().wait();
        DestroyWindow(other);
        UnregisterClassA("OtherProgram", nullptr);
    });
    // Without this wait the set below could run first and win the combination.
    held.get_future().wait();

    // MOD_NOREPEAT does not make a different combination, so this still collides with the plain
    // Ctrl+K held by the other thread.
    EXPECT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL | MOD_NOREPEAT, onHotKey, 9), ERR_HOTKEY_WINDOW);
    ThreadContext* context = tcxCurrent();
    EXPECT_EQ(context->hotKeyWindow, nullptr);
    EXPECT_EQ(context->hotKeyCode, KEY_K);
    EXPECT_EQ(context->hotKeyModifiers, MOD_CONTROL | MOD_NOREPEAT);
    EXPECT_EQ(context->hotKeyCallback, &onHotKey);
    EXPECT_EQ(context->hotKeyUserValue, 9);
    EXPECT_EQ(windowsOfClass(HK_CLASS_NAME), 0);
    EXPECT_EQ(hkClearHotKey(context), ERR_HOTKEY_CLEAR);

    done.set_value();
    // The join ensures that the holder's window is destroyed before the combination is tried
    // again.
    holder.join();
    EXPECT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 9), RESULT_OK);  // free again
}

TEST_F(HotKeyTest, ANegativeKeyCodeMakesTheWindowAndRegistersNothing) {
    EXPECT_EQ(hkSetHotKey(-5, MOD_CONTROL, onHotKey, 0), RESULT_OK);
    HWND window = tcxCurrent()->hotKeyWindow;
    EXPECT_TRUE(IsWindow(window));
    // There is no hot key to unregister, so the clear reports failure, but
    // the window goes all the same.
    EXPECT_EQ(hkClearHotKey(tcxCurrent()), ERR_HOTKEY_CLEAR);
    EXPECT_FALSE(IsWindow(window));
}

// Both messages are answered with 0, so only the recorded presses tell a handled identifier from
// an ignored one.
TEST_F(HotKeyTest, AHotKeyMessageWithAnotherIdentifierCallsNothing) {
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 0), RESULT_OK);
    HWND window = tcxCurrent()->hotKeyWindow;
    // Sending to a window of the same thread calls its procedure directly, so no pumping is needed
    // and the effect is visible on return.
    EXPECT_EQ(SendMessageA(window, WM_HOTKEY, HK_HOTKEY_ID + 1, 0), 0);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(SendMessageA(window, WM_HOTKEY, HK_HOTKEY_ID, 0), 0);
    EXPECT_EQ(presses.size(), 1u);
}

// A refusal takes the window and its registration away during the press itself, which leaves a
// later clear nothing to do. A new set must then work as if nothing had happened.
TEST_F(HotKeyTest, ACallbackThatRefusesHasTheWindowDestroyed) {
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_SHIFT | MOD_ALT, onHotKey, 0), RESULT_OK);
    HWND window = tcxCurrent()->hotKeyWindow;
    callbackAnswer = 0;
    EXPECT_TRUE(press(MOD_SHIFT | MOD_ALT, KEY_K));
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(hotKeyHeld(MOD_SHIFT | MOD_ALT, KEY_K));
    EXPECT_TRUE(pressIgnored(MOD_SHIFT | MOD_ALT, KEY_K));
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_EQ(hkClearHotKey(tcxCurrent()), ERR_HOTKEY_CLEAR);

    callbackAnswer = RESULT_OK;
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_SHIFT | MOD_ALT, onHotKey, 0), RESULT_OK);
    EXPECT_TRUE(press(MOD_SHIFT | MOD_ALT, KEY_K));
    EXPECT_EQ(presses.size(), 2u);
}

TEST_F(HotKeyTest, AClearFromAnotherThreadFailsAsWindowsMakesItFail) {
    ASSERT_EQ(hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 0), RESULT_OK);
    ThreadContext* context = tcxCurrent();
    HWND window = context->hotKeyWindow;
    std::int32_t result = 0;
    // Joined at once, so result and the context can be read here without a race.
    std::thread([&] { result = hkClearHotKey(context); }).join();
    // Only the window's own thread may unregister its hot key or destroy it.
    EXPECT_EQ(result, ERR_HOTKEY_CLEAR);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(hotKeyHeld(MOD_CONTROL, KEY_K));
    // The context forgets the window although it still exists. TearDown therefore skips it, and
    // the test has to remove it through the saved handle.
    EXPECT_EQ(context->hotKeyWindow, nullptr);
    // Done on the thread that made the window, where both calls can succeed.
    UnregisterHotKey(window, HK_HOTKEY_ID);
    DestroyWindow(window);
}

// The owner makes the window and then blocks, this thread releases the context, and only then does
// the owner pump its messages. The window must disappear during that pumping, on its own thread.
TEST_F(HotKeyTest, ReleasingAContextHandsItsWindowToTheOwningThread) {
    std::promise<HWND> made;
    std::promise<void> released;
    // A plain bool is enough: it is read only after the join.
    bool windowGoneOnItsThread = false;
    std::thread owner([&] {
        // Runs on the owner thread, so the window and the context belong to that thread and not to
        // the test's.
        hkSetHotKey(KEY_K, MOD_CONTROL, onHotKey, 0);
        HWND window = tcxCurrent()->hotKeyWindow;
        made.set_value(window);
        // The owner handles no messages while it waits here, so a release that waited for the
        // window's thread would never return.
        released.get_future().wait();
        MSG message;
        while (IsWindow(window) && GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        // The loop also ends when GetMessageA reports quit or an error, so the window is asked
        // about once more.
        windowGoneOnItsThread = !IsWindow(window);
    });
    HWND window = made.get_future().get();
    ASSERT_NE(window, nullptr);

    // The release runs here, on another thread than the window's, under the
    // registry's lock: it must neither destroy the window itself nor wait.
    EXPECT_EQ(keyUnregister(ContextKey.load()), 1);
    EXPECT_EQ(contextCount, 0);
    released.set_value();
    owner.join();
    EXPECT_TRUE(windowGoneOnItsThread);
    EXPECT_FALSE(hotKeyHeld(MOD_CONTROL, KEY_K));
}

}  // namespace
}  // namespace tarn::test
