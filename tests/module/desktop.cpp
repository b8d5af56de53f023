// SPDX-License-Identifier: MIT
#include "module/desktop.h"

#include <vector>

#if !defined(_WIN32)
#include "platform/linux/test_hooks.h"
#endif

namespace tarn::test {

namespace {

#if defined(_WIN32)
// Plays a key combination, pumps the calling thread's messages so that the hot key can reach its
// window, and asks the window system itself what exists. On Windows the press is synthesised input
// that arrives some time later, so pressHotKey alternates short waits with pumping until its
// predicate holds or time runs out. Elsewhere a test hook makes the press, and at most two pumps
// follow it. Pumping serves the calling thread only, so a press has to come from the thread that
// owns the hot key's window.
void sendKey(std::vector<INPUT>& inputs, WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
}

// What the keyboard sends for the combination: modifiers down, the key down
// and up, modifiers up.
void typeCombination(UINT modifiers, UINT virtualKey) {
    std::vector<WORD> held;
    if (modifiers & MOD_CONTROL) held.push_back(VK_CONTROL);
    if (modifiers & MOD_ALT) held.push_back(VK_MENU);
    if (modifiers & MOD_SHIFT) held.push_back(VK_SHIFT);
    if (modifiers & MOD_WIN) held.push_back(VK_LWIN);
    std::vector<INPUT> inputs;
    for (WORD key : held) sendKey(inputs, key, false);
    sendKey(inputs, static_cast<WORD>(virtualKey), false);
    sendKey(inputs, static_cast<WORD>(virtualKey), true);
    // Modifiers go up in the reverse of the order they went down: Ctrl+Alt+K ends with K up, Alt
    // up, Ctrl up.
    for (auto key = held.rbegin(); key != held.rend(); ++key) sendKey(inputs, *key, true);
    // One call for the whole batch keeps other keyboard input from landing between the events.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void waitForMessages(std::chrono::milliseconds most) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(most.count()), QS_ALLINPUT);
}
#else
void typeCombination(UINT modifiers, UINT virtualKey) { tarnWinPressHotKey(modifiers, virtualKey); }

// The native window system posts a pressed hot key at once.
void waitForMessages(std::chrono::milliseconds) {}
#endif

}  // namespace

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool pressHotKey(UINT modifiers, UINT virtualKey, const std::function<bool()>& delivered,
                 std::chrono::milliseconds patience) {
    typeCombination(modifiers, virtualKey);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    pumpMessages();
    while (!delivered() && std::chrono::steady_clock::now() < deadline) {
        waitForMessages(std::chrono::milliseconds(20));
        pumpMessages();
#if !defined(_WIN32)
        break;
#endif
    }
    // Asked again after the last pump, so a delivery made by that pump counts even when the
    // deadline has passed.
    return delivered();
}

bool hotKeyHeld(UINT modifiers, UINT virtualKey) {
    constexpr int probeId = 0xBEEF;
    // A combination can be registered only once, so a refused probe means somebody holds it; any
    // other failure to register also reads as held.
    if (!RegisterHotKey(nullptr, probeId, modifiers, virtualKey)) return true;
    // The probe must go at once, or it would itself hold the combination against the next caller.
    UnregisterHotKey(nullptr, probeId);
    return false;
}

int windowsOfClass(const char* className) {
    int windows = 0;
    // Each search resumes behind the window found last; a null parent limits it to top-level
    // windows.
    for (HWND window = FindWindowExA(nullptr, nullptr, className, nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, className, nullptr)) {
        ++windows;
    }
    return windows;
}

bool classRegistered(const char* className, HINSTANCE instance) {
    WNDCLASSA windowClass{};
    return GetClassInfoA(instance, className, &windowClass) != FALSE;
}

}  // namespace tarn::test
