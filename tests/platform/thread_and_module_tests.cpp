// SPDX-License-Identifier: MIT
// Thread identity, the per-thread last error, and module handles.
#include "platform/win32.h"
#include "platform/window_test_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

TEST(ThreadIdentity, IsTheKernelThreadIdAndDiffersBetweenThreads) {
    const DWORD mainId = GetCurrentThreadId();
    EXPECT_EQ(mainId, static_cast<DWORD>(gettid()));
    const auto [otherId, otherKernelId] = onOtherThread([] {
        return std::pair{GetCurrentThreadId(), static_cast<DWORD>(gettid())};
    });
    EXPECT_EQ(otherId, otherKernelId);
    EXPECT_NE(otherId, mainId);
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    const auto [seenAtStart, seenAfterSet] = onOtherThread([] {
        const DWORD atStart = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
        return std::pair{atStart, GetLastError()};
    });
    EXPECT_EQ(seenAtStart, ERROR_SUCCESS);
    EXPECT_EQ(seenAfterSet, ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
}

TEST(ModuleHandles, NullNamesTheMainProgramAndANameALoadedLibrary) {
    const HMODULE mainProgram = GetModuleHandleA(nullptr);
    ASSERT_NE(mainProgram, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), mainProgram);
    void* const loaderMain = dlopen(nullptr, RTLD_LAZY);
    EXPECT_EQ(static_cast<void*>(mainProgram), loaderMain);
    dlclose(loaderMain);

    // The C++ run-time library is loaded into every test (the stand-in is
    // linked into this one, not loaded).
    void* const runtime = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(static_cast<void*>(GetModuleHandleA("libstdc++.so.6")), runtime);
    dlclose(runtime);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleHandleA("libTarnNeverLoaded.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Looking it up did not load it.
    EXPECT_EQ(dlopen("libTarnNeverLoaded.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace tarn::test
