// SPDX-License-Identifier: MIT
// The tables behind the stand-in window system: classes, windows, hot keys and
// one message queue per thread, all guarded by one mutex. Window procedures
// are never called with the mutex held, since they re-enter the window system
// (destroy their window, register hot keys, create windows).
#pragma once

#include "platform/linux/win_standin.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::win {

struct WindowClass {
    std::string name;  // as registered
    HINSTANCE instance;
    WNDPROC procedure;
    ATOM atom;
};

struct Window {
    ATOM classAtom;
    std::string className;
    std::string windowName;
    WNDPROC procedure;
    DWORD exStyle;
    DWORD style;
    int x;
    int y;
    int width;
    int height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    DWORD ownerThread;
    // Set once DestroyWindow has begun, so that a procedure calling it again
    // from WM_DESTROY or WM_NCDESTROY does not destroy the window twice.
    bool destroying;
};

struct HotKey {
    HWND window;  // null: the hot key belongs to `thread` itself
    int id;
    UINT modifiers;  // without MOD_NOREPEAT, which plays no part in matching
    UINT virtualKey;
    DWORD thread;  // the registering thread, which owns `window` if any
};

struct MessageQueue;

// A message sent to another thread's window: it waits in the owner's queue
// until the owner's next GetMessageA/PeekMessageA runs the procedure, while
// the sender waits on its own queue for `done`.
struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    MessageQueue* replyTo;  // the sender's queue, alive while the sender waits
    LRESULT result;
    bool done;
};

struct MessageQueue {
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // Signalled when a message is posted or sent to this thread, and when a
    // message this thread sent has been answered.
    std::condition_variable wake;
};

// Class atoms come from the range Windows uses for them.
constexpr ATOM FIRST_CLASS_ATOM = 0xC000;
constexpr ATOM LAST_CLASS_ATOM = 0xFFFF;

// Classes are keyed by their name folded to lower case and their instance.
using ClassKey = std::pair<std::string, HINSTANCE>;

struct WindowSystem {
    std::mutex mutex;
    std::map<ClassKey, WindowClass> classes;
    std::map<HWND, Window> windows;
    std::vector<HotKey> hotKeys;
    std::map<DWORD, std::unique_ptr<MessageQueue>> queues;
    // Window handles count up and are never reused, so a stale handle never
    // names a later window.
    std::uintptr_t nextWindowHandle = 0x10010;
    ATOM nextAtom = FIRST_CLASS_ATOM;
};

using Lock = std::unique_lock<std::mutex>;

// The process's one window system. It is never destroyed, so that threads
// ending during process exit can still clear their entries.
WindowSystem& windowSystem();

// The helpers below expect the caller to hold windowSystem().mutex.

std::string foldCase(std::string_view name);
Window* findWindow(WindowSystem& system, HWND window);
MessageQueue* findQueue(WindowSystem& system, DWORD threadId);
// The calling thread's queue, made on first use; the thread is then enrolled
// so that its windows, hot keys and queue go when it ends.
MessageQueue& callingThreadQueue(WindowSystem& system);
// Appends a posted message, stamped with the current time, and wakes the
// queue's thread.
void postToQueue(MessageQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Takes a window out of the tables with its hot keys and the messages posted
// to it; no window procedure is called.
void removeWindow(WindowSystem& system, HWND window);
// Copies a name as Windows' string answers do: cut to fit `capacity` bytes,
// always terminated; gives the number of characters copied.
int copyName(const std::string& name, char* target, int capacity);

// Answers a sent message and wakes its sender.
void completeSentMessage(SentMessage& sent, LRESULT result);

}  // namespace tarn::win
