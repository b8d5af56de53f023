// SPDX-License-Identifier: MIT
// The hot-key window class, its procedure, and setting and clearing a
// thread's hot key.
#include "module/hotkey_window.h"

namespace {

// The class and the window belong to the process's main executable, not to
// this library, so that they outlive any particular module instance.
HINSTANCE hkInstance() { return GetModuleHandleA(nullptr); }

// Private message of the class: asks the window's own thread to unregister
// the hot key and destroy the window (wParam is HK_HOTKEY_ID).
constexpr UINT HK_RELEASE_MESSAGE = WM_USER + HK_HOTKEY_ID;

// The class's window procedure: registers the hot key on creation, calls the
// context's callback on the key, and clears the window on HK_RELEASE_MESSAGE.
LRESULT CALLBACK hkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ThreadContext* context = tcxCurrent();
    switch (message) {
        case WM_CREATE:
            if (context->hotKeyCode > 0 && !RegisterHotKey(window, HK_HOTKEY_ID, context->hotKeyModifiers,
                                                           static_cast<UINT>(context->hotKeyCode))) {
                return -1;
            }
            return 0;
        case WM_HOTKEY:
            if (wParam == HK_HOTKEY_ID && context->hotKeyCallback != nullptr) {
                if (context->hotKeyCallback(context->hotKeyCode, context->hotKeyModifiers, context->hotKeyUserValue) !=
                    RESULT_OK) {
                    DestroyWindow(window);
                }
            }
            return 0;
        case HK_RELEASE_MESSAGE:
            if (wParam == HK_HOTKEY_ID) {
                UnregisterHotKey(window, HK_HOTKEY_ID);
                DestroyWindow(window);
                return 0;
            }
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::int32_t hkRegisterClass() {
    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = hkWindowProc;
    windowClass.hInstance = hkInstance();
    windowClass.lpszClassName = HK_CLASS_NAME;
    return RegisterClassA(&windowClass) != 0 ? 1 : 0;
}

void hkUnregisterClass() { UnregisterClassA(HK_CLASS_NAME, hkInstance()); }

std::int32_t hkSetHotKey(std::int32_t keyCode, std::uint32_t modifiers, HotKeyCallback onHotKey,
                         std::intptr_t userValue) {
    ThreadContext* context = tcxCurrent();
    if (keyCode == 0 || onHotKey == nullptr) return hkClearHotKey(context);

    if (context->hotKeyWindow != nullptr) hkClearHotKey(context);
    // Stored before the window exists: its WM_CREATE registers the hot key
    // from these values.
    context->hotKeyCode = keyCode;
    context->hotKeyModifiers = modifiers;
    context->hotKeyCallback = onHotKey;
    context->hotKeyUserValue = userValue;
    context->hotKeyWindow = CreateWindowExA(WS_EX_TOPMOST, HK_CLASS_NAME, nullptr, WS_POPUP, 0, 0, 20, 20, nullptr,
                                            nullptr, hkInstance(), nullptr);
    return context->hotKeyWindow != nullptr ? RESULT_OK : ERR_HOTKEY_WINDOW;
}

std::int32_t hkClearHotKey(ThreadContext* context) {
    HWND window = context->hotKeyWindow;
    if (window == nullptr || !IsWindow(window)) return ERR_HOTKEY_CLEAR;
    const BOOL unregistered = UnregisterHotKey(window, HK_HOTKEY_ID);
    DestroyWindow(window);
    context->hotKeyWindow = nullptr;
    return unregistered ? RESULT_OK : ERR_HOTKEY_CLEAR;
}

void hkPostRelease(HWND window) { PostMessageA(window, HK_RELEASE_MESSAGE, HK_HOTKEY_ID, 0); }
