// SPDX-License-Identifier: MIT
// Thread identity, the per-thread last error, and module handles.
#include "platform/win32.h"
#include "platform/window_test_fixture.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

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

// The id is asked of the kernel once a thread and kept: a thread started
// after another has ended (the system hands it the ended one's stack and
// thread storage) still reports its own, every time it asks.
TEST(ThreadIdentity, IsEachThreadsOwnWhenThreadsFollowOneAnother) {
    const DWORD mainId = GetCurrentThreadId();
    for (int i = 0; i < 8; ++i) {
        const auto [first, second, kernelId] = onOtherThread([] {
            const DWORD asked = GetCurrentThreadId();
            return std::array<DWORD, 3>{asked, GetCurrentThreadId(), static_cast<DWORD>(gettid())};
        });
        EXPECT_EQ(first, kernelId) << "thread " << i;
        EXPECT_EQ(second, kernelId) << "thread " << i;
    }
    EXPECT_EQ(GetCurrentThreadId(), mainId);
    EXPECT_EQ(mainId, static_cast<DWORD>(gettid()));
}

// The child of a fork has a thread of its own: it reports that thread's id,
// not the one its parent had kept when it forked.
TEST(ThreadIdentity, IsTheChildsOwnAfterAFork) {
    const DWORD parentId = GetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool own = GetCurrentThreadId() == static_cast<DWORD>(gettid()) && GetCurrentThreadId() != parentId;
        _exit(own ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(GetCurrentThreadId(), parentId);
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
