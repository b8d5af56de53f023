// SPDX-License-Identifier: MIT
// Thread contexts: made on a thread's first redirected call, one per thread
// under one key, and what a failing creation leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "module/exports.h"
#include "module/module_state.h"
#if !defined(_WIN32)
#include "platform/linux/test_hooks.h"
#endif

namespace tarn::test {
namespace {

// Looks up what the calling thread has stored under the shared key. Unlike tcxCurrent it does not
// make a context, so it shows whether one is really registered or the thread is only working on
// the fallback.
ThreadContext* ownContext() { return static_cast<ThreadContext*>(keyGetValue(ContextKey.load())); }

// Follows nextKey from the head of the list to its null end. It takes no lock, so the tests call
// it after their worker threads have been joined.
int keyCount() {
    int keys = 0;
    for (KeyNode* node = keyList; node != nullptr; node = node->nextKey) ++keys;
    return keys;
}

class ContextTest : public ModuleTest {};

TEST_F(ContextTest, TheFirstRedirectedCallMakesTheContextAndLaterCallsFindIt) {
    ASSERT_EQ(ContextKey.load(), noKey());
    // The handle is invalid on purpose. The call is made for the context it creates on the way,
    // and its result is ignored.
    ioSeek(-1, 0, KRN_SEEK_SET);
    ThreadContext* context = ownContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(contextCount, 1);
    EXPECT_EQ(count("krnInitialize"), 1u);
    EXPECT_TRUE(classRegistered(HK_CLASS_NAME, GetModuleHandleA(nullptr)));
    // A new context starts with the kernel's default file functions, each paired with a user value
    // of 0.
    EXPECT_EQ(context->openFunction, &krnDefaultOpen);
    EXPECT_EQ(context->readFunction, &krnDefaultRead);
    EXPECT_EQ(context->writeFunction, &krnDefaultWrite);
    EXPECT_EQ(context->seekFunction, &krnDefaultSeek);
    EXPECT_EQ(context->closeFunction, &krnDefaultClose);
    EXPECT_EQ(context->openUserValue + context->readUserValue + context->writeUserValue + context->seekUserValue +
                  context->closeUserValue,
              0);
    EXPECT_EQ(context->hotKeyWindow, nullptr);
    EXPECT_EQ(context->hotKeyCallback, nullptr);

    // Taken after the first call, so that the comparison below shows just what finding an existing
    // context costs.
    const std::int64_t allocations = opCount(Op::Alloc);
    ioSeek(-1, 0, KRN_SEEK_SET);
    EXPECT_EQ(tcxCurrent(), context);
    EXPECT_EQ(opCount(Op::Alloc), allocations);  // a found context costs no allocation
    EXPECT_EQ(count("krnInitialize"), 1u);
}

// The parameter is the number of threads whose first calls are made to meet.
class MeetingThreadsTest : public ContextTest, public ::testing::WithParamInterface<int> {};

TEST_P(MeetingThreadsTest, ThreadsWhoseFirstCallsMeetGetOneKeyAndAContextEach) {
    const int threads = GetParam();
    // Every thread spins at the gate until all have arrived, so that their
    // first calls meet. (A spinning gate rather than std::barrier, whose
    // wait loses wake-ups with MinGW's thread library.)
    std::atomic<int> arrived{0};
    // Sized before the threads start and written at one index per thread, so the workers need no
    // lock. Joining them makes the writes visible to the checks.
    std::vector<ThreadContext*> contexts(threads, nullptr);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop changes it while earlier threads are
        // already running.
        workers.emplace_back([&, i] {
            arrived.fetch_add(1);
            while (arrived.load() < threads) std::this_thread::yield();
            ioSeek(-1, 0, KRN_SEEK_SET);
            contexts[i] = tcxCurrent();
        });
    }
    for (std::thread& worker : workers) worker.join();

    EXPECT_EQ(keyCount(), 1);
    EXPECT_EQ(contextCount, threads);
    EXPECT_EQ(count("krnInitialize"), 1u);
    EXPECT_TRUE(classRegistered(HK_CLASS_NAME, GetModuleHandleA(nullptr)));
    // A set drops repeats, so a size equal to the number of threads means that no two of them were
    // given the same context.
    std::set<ThreadContext*> distinct(contexts.begin(), contexts.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(threads));
    EXPECT_EQ(distinct.count(&fallbackContext), 0u);
    EXPECT_EQ(liveBlocks(), 1 + 2 * threads);  // the key, an entry and a context per thread
}

INSTANTIATE_TEST_SUITE_P(Threads, MeetingThreadsTest, ::testing::Values(2, 16));

#if defined(_WIN32)
constexpr int SYSTEM_THREADS = 8;

// What the threads share, in one object because CreateThread passes a single pointer to its start
// routine.
struct SystemThreadsMeeting {
    std::atomic<int> arrived{0};
    // Hands out the slots: fetch_add returns the value from before the addition, so 8 threads get
    // 0 to 7 and write to separate entries.
    std::atomic<int> next{0};
    ThreadContext* contexts[SYSTEM_THREADS] = {};
};

// A start routine in the form CreateThread asks for. It takes a slot, yields until the expected
// number of threads has arrived, and then makes its first redirected call together with the
// others.
DWORD WINAPI meetAndMakeContext(LPVOID parameter) {
    auto* meeting = static_cast<SystemThreadsMeeting*>(parameter);
    const int index = meeting->next.fetch_add(1);
    meeting->arrived.fetch_add(1);
    while (meeting->arrived.load() < SYSTEM_THREADS) SwitchToThread();
    ioSeek(-1, 0, KRN_SEEK_SET);
    meeting->contexts[index] = tcxCurrent();
    return 0;
}

// The same with threads made by the system's own CreateThread, as a host's
// threads may be.
TEST_F(ContextTest, ThreadsMadeWithCreateThreadGetAContextEach) {
    constexpr int threads = SYSTEM_THREADS;
    SystemThreadsMeeting shared;
    HANDLE handles[threads];
    for (HANDLE& handle : handles) {
        handle = CreateThread(nullptr, 0, meetAndMakeContext, &shared, 0, nullptr);
        ASSERT_NE(handle, nullptr);
    }
    // TRUE waits for the whole set instead of the first thread to end. One such wait takes at most
    // MAXIMUM_WAIT_OBJECTS handles, which is 64.
    WaitForMultipleObjects(threads, handles, TRUE, INFINITE);
    for (HANDLE handle : handles) CloseHandle(handle);

    std::set<ThreadContext*> distinct(std::begin(shared.contexts), std::end(shared.contexts));
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(threads));
    EXPECT_EQ(distinct.count(&fallbackContext), 0u);
    EXPECT_EQ(contextCount, threads);
    EXPECT_EQ(count("krnInitialize"), 1u);
    EXPECT_EQ(keyCount(), 1);
}
#endif

// The three allocations of a thread's first context, in order.
enum class Failing { KeyNode = 1, Context = 2, Entry = 3 };

// The parameter names the first allocation to fail. Its numeric value is that allocation's place
// in the order, so it can be cast straight to the count that failNth takes.
class FirstContextFailureTest : public ContextTest, public ::testing::WithParamInterface<Failing> {};

TEST_P(FirstContextFailureTest, TheThreadWorksOnTheFallbackAndTheNextCallStartsOver) {
    // From the failing allocation on, every allocation fails, so that each
    // redirected call below tries to make a context again and fails again.
    failNth(Op::Alloc, static_cast<int>(GetParam()), true);
    EXPECT_EQ(tcxCurrent(), &fallbackContext);
    // One fault, although the plan goes on failing: the creation gives up at its first failed
    // allocation and does not try the rest.
    EXPECT_EQ(faultsFired(Op::Alloc), 1);
    EXPECT_EQ(contextCount, 0);
    // Whichever allocation failed, the attempt is undone completely. No other context uses the
    // key, so it is given up too and the next call starts from nothing.
    EXPECT_EQ(ContextKey.load(), noKey());
    EXPECT_EQ(keyList, nullptr);
    EXPECT_EQ(liveBlocks(), 0);

    // The fallback context holds no functions: every call fails cleanly.
    std::uint8_t buffer[4] = {};
    // These are the values the kernel's own functions return on failure, 0 for read and write and
    // -1 for the others, so a caller need not know that it is on the fallback.
    EXPECT_EQ(ioOpen("any", KRN_O_RDONLY, KRN_S_IREAD), -1);
    EXPECT_EQ(ioRead(3, buffer, 4), 0);
    EXPECT_EQ(ioWrite(3, buffer, 4), 0);
    EXPECT_EQ(ioSeek(3, 0, KRN_SEEK_END), -1);
    EXPECT_EQ(ioClose(3), -1);
    // None of them reached the kernel's file functions.
    EXPECT_EQ(opCount(Op::Open) + opCount(Op::Read) + opCount(Op::Write) + opCount(Op::Seek), 0);

    clearFaults();
    ThreadContext* context = tcxCurrent();
    EXPECT_NE(context, &fallbackContext);
    EXPECT_EQ(ownContext(), context);
    EXPECT_EQ(contextCount, 1);
    // The key node, the context and its entry, as for a creation that was not preceded by a
    // failure.
    EXPECT_EQ(liveBlocks(), 3);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, FirstContextFailureTest,
                         ::testing::Values(Failing::KeyNode, Failing::Context, Failing::Entry),
                         [](const ::testing::TestParamInfo<Failing>& named) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // letters, digits and underscores.
                             switch (named.param) {
                                 case Failing::KeyNode: return "KeyNode";
                                 case Failing::Context: return "Context";
                                 case Failing::Entry: return "Entry";
                             }
                             return "Unknown";
                         });

// The parameter is 1 for the context and 2 for its entry. There is no case for the key node,
// because the test thread's own context has already brought the key into being.
class LaterContextFailureTest : public ContextTest, public ::testing::WithParamInterface<int> {};

TEST_P(LaterContextFailureTest, OtherThreadsKeepTheirContextsUndisturbed) {
    ThreadContext* mine = tcxCurrent();
    const Key key = ContextKey.load();
    const std::int64_t blocksBefore = liveBlocks();

    ThreadContext* seen = nullptr;
    // The fault has to be planned inside the new thread, since a plan applies to the thread that
    // makes it. The join comes at once, so the checks below run when that thread has ended.
    std::thread([&] {
        // With the key in place, a new thread allocates its context, then its entry.
        failNth(Op::Alloc, GetParam());
        seen = tcxCurrent();
        EXPECT_EQ(faultsFired(Op::Alloc), 1);
    }).join();

    EXPECT_EQ(seen, &fallbackContext);
    // Unlike after a failed first creation, the key must survive, because the test thread's
    // context is still registered under it.
    EXPECT_EQ(ContextKey.load(), key);
    EXPECT_EQ(contextCount, 1);
    EXPECT_EQ(ownContext(), mine);
    EXPECT_EQ(mine->openFunction, &krnDefaultOpen);
    EXPECT_EQ(liveBlocks(), blocksBefore);
    // Goes on to open a file, which shows that the surviving context still works and not merely
    // that its pointer is unchanged.
    addFile("still.smp", {1, 2, 3});
    const std::int32_t handle = ioOpen("still.smp", KRN_O_RDONLY, KRN_S_IREAD);
    EXPECT_NE(handle, -1);
    ioClose(handle);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, LaterContextFailureTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& named) {
                             return named.param == 1 ? "Context" : "Entry";
                         });

TEST_F(ContextTest, RedirectedCallsPassTheirArgumentsThroughWithUserValueZeroLast) {
    addFile("in.smp", {10, 20, 30, 40, 50});
    // Makes the context before the log is cleared, so that the calls of its set-up are not among
    // the 8 entries expected below.
    tcxCurrent();
    clearCalls();

    // Held in a variable so that its address can be compared with the logged argument: the name
    // must be handed on as the same pointer, not as a copy.
    const char* name = "in.smp";
    const std::int32_t handle = ioOpen(name, KRN_O_RDWR, KRN_S_IWRITE);
    std::uint8_t buffer[8] = {};
    const std::int32_t read = ioRead(handle, buffer, 8);
    const std::int32_t atEnd = ioRead(handle, buffer, 8);
    const std::int32_t position = ioSeek(handle, 1, KRN_SEEK_SET);
    const std::int32_t written = ioWrite(handle, buffer, 2);
    const std::int32_t size = ioSeek(handle, 0, KRN_SEEK_END);
    const std::int32_t closed = ioClose(handle);
    const std::int32_t missing = ioOpen("missing.smp", KRN_O_RDONLY, KRN_S_IREAD);

    EXPECT_EQ(read, 5);
    EXPECT_EQ(atEnd, 0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(missing, -1);
    // The first read leaves 10 to 50 in the buffer, and the read at the end of the file brings in
    // nothing new. Writing its first two bytes at position 1 puts 10, 20 over 20, 30.
    EXPECT_EQ(fileBytes("in.smp"), (std::vector<std::uint8_t>{10, 10, 20, 40, 50}));

    const auto address = [](const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); };
    const std::vector<Call> log = calls();
    ASSERT_EQ(log.size(), 8u);
    struct Expected {
        const char* name;
        std::vector<std::int64_t> args;
        std::int64_t result;
    };
    // The handle and the close result are compared with what the caller received, which shows that
    // results come back unchanged. The last row takes the name's address from the log itself, as
    // that call was given a literal; its text is checked after the loop.
    const Expected expected[] = {
        {"krnDefaultOpen", {address(name), KRN_O_RDWR, KRN_S_IWRITE, 0}, handle},
        {"krnDefaultRead", {handle, address(buffer), 8, 0}, 5},
        {"krnDefaultRead", {handle, address(buffer), 8, 0}, 0},
        {"krnDefaultSeek", {handle, 1, KRN_SEEK_SET, 0}, 1},
        {"krnDefaultWrite", {handle, address(buffer), 2, 0}, 2},
        {"krnDefaultSeek", {handle, 0, KRN_SEEK_END, 0}, 5},
        {"krnDefaultClose", {handle, 0}, closed},
        {"krnDefaultOpen", {log[7].args[0], KRN_O_RDONLY, KRN_S_IREAD, 0}, -1},
    };
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].name, expected[i].name) << i;
        EXPECT_EQ(log[i].args, expected[i].args) << i;
        EXPECT_EQ(log[i].result, expected[i].result) << i;
    }
    EXPECT_EQ(log[0].text, "in.smp");
    EXPECT_EQ(log[7].text, "missing.smp");
}

TEST_F(ContextTest, FailingFileFunctionsReachTheCallerUnchanged) {
    addFile("f.smp", std::vector<std::uint8_t>(100, 7));
    const std::int32_t handle = ioOpen("f.smp", KRN_O_RDWR, KRN_S_IWRITE);
    std::uint8_t buffer[16];
    // Each fault is planned right before the call it is meant for, so it meets the next operation
    // of that kind.
    failNth(Op::Read, 1);
    EXPECT_EQ(ioRead(handle, buffer, 16), 0);
    failNth(Op::Write, 1);
    EXPECT_EQ(ioWrite(handle, buffer, 16), 0);
    failNth(Op::Seek, 1);
    EXPECT_EQ(ioSeek(handle, 0, KRN_SEEK_END), -1);
    failNth(Op::Open, 1);
    EXPECT_EQ(ioOpen("f.smp", KRN_O_RDONLY, KRN_S_IREAD), -1);
    // One open succeeded and one failed. If the failed one had left a handle behind, this single
    // close would not bring the count to 0.
    ioClose(handle);
    EXPECT_EQ(openHandles(), 0);
}

TEST_F(ContextTest, UnregisteringTheKeyReleasesEveryContextAndTheNextCallStartsOver) {
    tcxCurrent();
    // A thread that ends leaves its context registered, which is why the count is 2 after the
    // join.
    std::thread([] { tcxCurrent(); }).join();
    EXPECT_EQ(contextCount, 2);
    // One call from one thread releases both contexts, including that of the thread already gone.
    // The key and the window class go with them.
    EXPECT_EQ(keyUnregister(ContextKey.load()), 1);
    EXPECT_EQ(contextCount, 0);
    EXPECT_EQ(ContextKey.load(), noKey());
    EXPECT_FALSE(classRegistered(HK_CLASS_NAME, GetModuleHandleA(nullptr)));
    EXPECT_EQ(liveBlocks(), 0);

    tcxCurrent();
    // The log was not cleared in between, so this is one initialization for the first key and one
    // for its successor.
    EXPECT_EQ(count("krnInitialize"), 2u);
    EXPECT_EQ(contextCount, 1);
}

// Contexts are found by thread identifier and outlive their threads, so a new thread that is given
// an ended thread's identifier finds the old context and makes none of its own.
TEST_F(ContextTest, AThreadWithTheIdentifierOfAnEndedThreadWorksOnItsContext) {
    std::map<DWORD, ThreadContext*> ended;
    std::thread([&] { ended[GetCurrentThreadId()] = tcxCurrent(); }).join();
#if defined(_WIN32)
    // Windows hands the identifiers of ended threads to new ones; start
    // threads until one comes back.
    ThreadContext* found = nullptr;
    ThreadContext* expected = nullptr;
    // Runs at most 2000 threads, one after another. Each identifier not seen before is recorded
    // with its context, so a later thread can match any of the earlier ones.
    for (int attempt = 0; attempt < 2000 && found == nullptr; ++attempt) {
        std::thread([&] {
            const auto previous = ended.find(GetCurrentThreadId());
            if (previous != ended.end()) {
                expected = previous->second;
                found = tcxCurrent();
            } else {
                ended[GetCurrentThreadId()] = tcxCurrent();
            }
        }).join();
    }
    // Handing out an identifier again is up to the system, so if none comes back the test has
    // shown nothing and is skipped rather than failed.
    if (found == nullptr) GTEST_SKIP() << "no thread identifier came back";
    EXPECT_EQ(found, expected);
    // There is one context per distinct identifier; the thread that found an old one added none.
    EXPECT_EQ(contextCount, static_cast<std::int32_t>(ended.size()));
#else
    const auto [id, context] = *ended.begin();
    ThreadContext* found = nullptr;
    // The id = id capture makes a variable of its own, because C++17 does not let a lambda capture
    // a structured binding by name through a default capture.
    std::thread([&, id = id] {
        // Gives this thread the ended thread's identifier, so no search is needed. It has to come
        // before tcxCurrent, which looks the context up by that identifier.
        tarnWinAdoptThreadId(id);
        found = tcxCurrent();
    }).join();
    EXPECT_EQ(found, context);
    EXPECT_EQ(contextCount, 1);
#endif
}

// Calls the entry point directly with three reasons in turn. None of them may reach the kernel or
// create a key, since contexts are left to the first redirected call.
TEST_F(ContextTest, LoadingTheLibraryTouchesNoContext) {
    EXPECT_EQ(DllMain(nullptr, 1, nullptr), TRUE);  // process attach
    EXPECT_EQ(DllMain(nullptr, 2, nullptr), TRUE);  // thread attach
    EXPECT_EQ(DllMain(nullptr, 0, nullptr), TRUE);  // process detach
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(ContextKey.load(), noKey());
    EXPECT_EQ(contextCount, 0);
}

}  // namespace
}  // namespace tarn::test
