// SPDX-License-Identifier: MIT
// What tests may do to the native window system beyond what Windows offers:
// press keys as the user's keyboard would, take over a thread identifier, and
// look into the window system's tables. They live in TarnWinTestHooks, a
// library built with the tests alone; the installed libTarnWin has none of
// them. C names with the tarnWin prefix, beside the Windows functions they
// extend.
#pragma once

#include "platform/linux/win_standin.h"

extern "C" {

// Presses a key combination: when a hot key holds it, WM_HOTKEY (wParam the
// id, lParam the modifiers in the low word and the key in the high word) is
// posted to the queue of the registering thread and the result is TRUE.
BOOL tarnWinPressHotKey(UINT modifiers, UINT virtualKey);

// Number of windows that exist, of hot keys registered, of classes registered.
int tarnWinWindowCount();
int tarnWinHotKeyCount();
int tarnWinClassCount();

// Makes the calling thread report `threadId` from GetCurrentThreadId from now
// on, as a new thread does that Windows gives the identifier of an ended one.
void tarnWinAdoptThreadId(DWORD threadId);

// What a window was created with, as the window system keeps it.
struct TarnWinWindowInfo {
    char className[256];
    char windowName[256];
    DWORD exStyle;
    DWORD style;
    int x;
    int y;
    int width;
    int height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    DWORD ownerThreadId;
};
// Fills *info for an existing window (names cut to fit, always terminated)
// and gives TRUE; FALSE with ERROR_INVALID_WINDOW_HANDLE otherwise.
BOOL tarnWinGetWindowInfo(HWND window, TarnWinWindowInfo* info);

}  // extern "C"
