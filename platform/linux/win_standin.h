// SPDX-License-Identifier: MIT
// Native stand-in for the Windows services the module uses: thread identity,
// interlocked arithmetic, module handles and a small window system with
// classes, windows owned by the thread that made them, per-thread message
// queues and system-wide hot keys. Types and constants carry the Windows
// names and values, so that the module's code reads the same on both targets.
#pragma once

#include <cstdint>

#define WINAPI
#define CALLBACK
#define TARN_WIN_API __attribute__((visibility("default")))

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using LPVOID = void*;
using LONG_PTR = std::intptr_t;

struct HWND__;
struct HINSTANCE__;
struct HMENU__;
struct HICON__;
struct HBRUSH__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HICON__*;
using HBRUSH = HBRUSH__*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// What WM_NCCREATE and WM_CREATE carry in lParam: the arguments the window
// was created with, lpCreateParams being CreateWindowExA's last one.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;

constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
constexpr UINT MOD_NOREPEAT = 0x4000;

constexpr DWORD WS_VISIBLE = 0x10000000u;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_HINSTANCE = -6;
constexpr UINT GW_OWNER = 4;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

inline WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }

// Interlocked arithmetic: full barriers, as on Windows.
inline LONG InterlockedIncrement(volatile LONG* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }

extern "C" {

// Identity of the calling thread: the kernel's thread id, which the system
// reuses for a later thread once a thread has ended, as Windows does.
TARN_WIN_API DWORD GetCurrentThreadId();
TARN_WIN_API DWORD GetLastError();
TARN_WIN_API void SetLastError(DWORD error);

// A null name gives the handle of the process's main executable; a name gives
// the handle of that loaded library, or null when it is not loaded.
TARN_WIN_API HMODULE GetModuleHandleA(LPCSTR moduleName);

// Window classes, keyed by name (case-insensitive) and instance handle.
TARN_WIN_API ATOM RegisterClassA(const WNDCLASSA* windowClass);
TARN_WIN_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Windows belong to the thread that made them. Creation sends WM_NCCREATE and
// WM_CREATE; an answer of -1 to WM_CREATE (or 0 to WM_NCCREATE) destroys the
// window again and makes creation fail. Destruction sends WM_DESTROY and
// WM_NCDESTROY, frees the window's hot keys and drops its queued messages; it
// fails from any thread but the owner's.
TARN_WIN_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
TARN_WIN_API BOOL DestroyWindow(HWND window);
TARN_WIN_API BOOL IsWindow(HWND window);
TARN_WIN_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
TARN_WIN_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What a window and a class are, as Windows answers: the class name, the
// styles and instance (GWL_STYLE, GWL_EXSTYLE, GWLP_HINSTANCE), the position
// and size, visibility, the owner (GW_OWNER), the next top-level window of a
// class after `after` (parent must be null), a registered class's details.
TARN_WIN_API int GetClassNameA(HWND window, char* className, int maxCount);
TARN_WIN_API LONG GetWindowLongA(HWND window, int index);
TARN_WIN_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
TARN_WIN_API BOOL GetWindowRect(HWND window, RECT* rect);
TARN_WIN_API BOOL IsWindowVisible(HWND window);
TARN_WIN_API HWND GetWindow(HWND window, UINT command);
TARN_WIN_API HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName);
TARN_WIN_API BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* windowClass);

// System-wide hot keys. A combination (modifiers less MOD_NOREPEAT, plus the
// key) can be held by one registration at a time; a window's hot keys can be
// registered and unregistered only by the window's own thread.
TARN_WIN_API BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
TARN_WIN_API BOOL UnregisterHotKey(HWND window, int id);

// Message queues, one per thread.
TARN_WIN_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARN_WIN_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
TARN_WIN_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARN_WIN_API BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
TARN_WIN_API BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
TARN_WIN_API BOOL TranslateMessage(const MSG* message);
TARN_WIN_API LRESULT DispatchMessageA(const MSG* message);
TARN_WIN_API void PostQuitMessage(int exitCode);

}  // extern "C"
