// SPDX-License-Identifier: MIT
// Puts the module's process-wide state back to how it is when the library is
// loaded, by the one path the module itself offers: unregistering ContextKey
// releases every context. The recording kernel then starts afresh.
#pragma once

#include <gtest/gtest.h>

#include "module/desktop.h"
#include "module/hotkey_window.h"
#include "module/key_registry.h"
#include "module/thread_context.h"
#include "support/recording_kernel.h"

namespace tarn::test {

inline void resetModuleState() {
    const Key key = ContextKey.load();
    if (key != noKey()) keyUnregister(key);
    // Hot-key windows of released contexts are handed to their thread.
    pumpMessages();
    // The windows' messages may have made a fresh context for this thread.
    if (ContextKey.load() != noKey()) keyUnregister(ContextKey.load());
    fallbackContext = ThreadContext{};
    reset();
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { resetModuleState(); }
    void TearDown() override {
        clearFaults();
        resetModuleState();
    }
};

}  // namespace tarn::test
