// SPDX-License-Identifier: MIT
// The context store: one ThreadContext per thread under ContextKey, made on the
// thread's first use, and the five redirected I/O operations over it.
#include "module/thread_context.h"

#include "module/hotkey_window.h"
#include "module/spin_lock.h"

std::atomic<Key> ContextKey{noKey()};
std::int32_t contextCount = 0;
volatile LONG contextLock = 0;
ThreadContext fallbackContext{};

namespace {

// Called under contextLock when a creation has failed. While no context is
// alive the key holds no entries, so unregistering it runs no destructor and
// the next creation starts over with a fresh key. While other threads hold
// contexts the key and their contexts are left exactly as they are: releasing
// them here would free contexts that their threads may be using.
void tcxAbandonKeyIfUnused() {
    if (contextCount != 0) return;
    keyUnregister(ContextKey.load());
    ContextKey.store(noKey());
}

// A fresh context's file functions: the kernel's defaults.
void tcxDefaults(ThreadContext* context) {
    context->openFunction = krnDefaultOpen;
    context->readFunction = krnDefaultRead;
    context->writeFunction = krnDefaultWrite;
    context->seekFunction = krnDefaultSeek;
    context->closeFunction = krnDefaultClose;
}

// ContextKey's destructor: frees one context when the key is unregistered.
void tcxRelease(void* value) {
    auto* context = static_cast<ThreadContext*>(value);
    const SpinLockGuard hold(&contextLock);
    if (context != nullptr) {
        // This runs while the registry's lock is held, possibly on another
        // thread than the window's. Destroying the window here would run its
        // procedure under our locks, and Windows lets only the owner thread
        // destroy it; so the window is handed to its own thread, which
        // unregisters the hot key and destroys it when it next pumps messages.
        if (context->hotKeyWindow != nullptr) hkPostRelease(context->hotKeyWindow);
        krnFree(context);
    }
    --contextCount;
    if (contextCount == 0) {
        ContextKey.store(noKey());
        hkUnregisterClass();
    }
}

// Makes and stores the calling thread's context; 1 on success, else 0. The
// first context of the process also initializes the kernel and registers the
// hot-key window class.
std::int32_t tcxCreate() {
    const SpinLockGuard hold(&contextLock);
    if (contextCount == 0) {
        krnInitialize();
        hkRegisterClass();
    }
    if (ContextKey.load() == noKey()) {
        ContextKey.store(keyRegister(tcxRelease));
        if (ContextKey.load() == noKey()) return 0;
    }
    auto* context = static_cast<ThreadContext*>(krnAllocZeroed(sizeof(ThreadContext), 1));
    if (context == nullptr) {
        tcxAbandonKeyIfUnused();
        return 0;
    }
    // A context that could not be stored could never be found again: it is
    // freed and not counted, and the thread goes on with the fallback context.
    if (keySetValue(ContextKey.load(), context) != 1) {
        krnFree(context);
        tcxAbandonKeyIfUnused();
        return 0;
    }
    tcxDefaults(context);
    ++contextCount;
    return 1;
}

}  // namespace

ThreadContext* tcxCurrent() {
    if (auto* context = static_cast<ThreadContext*>(keyGetValue(ContextKey.load()))) return context;
    if (tcxCreate() == 1) {
        if (auto* context = static_cast<ThreadContext*>(keyGetValue(ContextKey.load()))) return context;
    }
    return &fallbackContext;
}

// The fallback context holds no functions: its calls fail the way a failing
// file function would, which every caller already handles.
std::int32_t ioOpen(const char* fileName, std::int32_t accessFlags, std::int32_t permissionFlags) {
    ThreadContext* context = tcxCurrent();
    if (context->openFunction == nullptr) return -1;
    return context->openFunction(fileName, accessFlags, permissionFlags, context->openUserValue);
}

std::int32_t ioRead(std::int32_t handle, void* buffer, std::int32_t count) {
    ThreadContext* context = tcxCurrent();
    if (context->readFunction == nullptr) return 0;
    return context->readFunction(handle, buffer, count, context->readUserValue);
}

std::int32_t ioWrite(std::int32_t handle, const void* buffer, std::int32_t count) {
    ThreadContext* context = tcxCurrent();
    if (context->writeFunction == nullptr) return 0;
    return context->writeFunction(handle, buffer, count, context->writeUserValue);
}

std::int32_t ioSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin) {
    ThreadContext* context = tcxCurrent();
    if (context->seekFunction == nullptr) return -1;
    return context->seekFunction(handle, offset, origin, context->seekUserValue);
}

std::int32_t ioClose(std::int32_t handle) {
    ThreadContext* context = tcxCurrent();
    if (context->closeFunction == nullptr) return -1;
    return context->closeFunction(handle, context->closeUserValue);
}
