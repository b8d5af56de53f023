// SPDX-License-Identifier: MIT
// Threads end and new ones start, wave after wave, and take over the
// identifiers of the ended ones, as the system hands them on. A thread that
// comes with a known identifier works on that identifier's context; every
// identifier has one context, and the registry holds nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "module/exports.h"
#include "module/module_state.h"
#include "module/smp_header.h"
#include "samples/smp_file_builder.h"
#if !defined(_WIN32)
#include "platform/linux/test_hooks.h"
#endif

namespace tarn::test {
namespace {

constexpr int WAVES = 40;
constexpr int WAVE_THREADS = 8;

struct Sighting {
    DWORD threadId;
    ThreadContext* context;
    bool worked;  // identified a file through its context
};

std::int64_t entriesOfTheContextKey() {
    std::int64_t entries = 0;
    for (ThreadEntry* entry = ContextKey.load()->entries; entry != nullptr; entry = entry->nextEntry) ++entries;
    return entries;
}

// What one thread of a wave does with its first and later calls.
Sighting visit() {
    Sighting seen{GetCurrentThreadId(), tcxCurrent(), false};
    const std::int32_t handle = ioOpen("churn.smp", KRN_O_RDONLY, KRN_S_IREAD);
    FileInfo info{};
    InfoRequest request{};
    request.fileHandle = handle;
    request.info = &info;
    seen.worked = handle != -1 && fltInfo(&request) == RESULT_OK && info.width == 16 && tcxCurrent() == seen.context;
    if (handle != -1) ioClose(handle);
    return seen;
}

class ThreadChurnTest : public ModuleTest {};

TEST_F(ThreadChurnTest, ThreadsThatTakeOverAnIdentifierWorkOnItsContext) {
    samples::SmpFields fields;
    fields.bytesPerLine = 2;
    fields.lines = 2;
    addFile("churn.smp", samples::buildSmpFile(fields, {1, 2, 3, 4}));

    std::vector<Sighting> sightings;
    for (int wave = 0; wave < WAVES; ++wave) {
        std::vector<Sighting> seen(WAVE_THREADS);
        std::atomic<int> arrived{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < WAVE_THREADS; ++i) {
            threads.emplace_back([&, i] {
#if !defined(_WIN32)
                // Linux hands a thread id on only after the whole id space has
                // gone round; here every wave after the first takes over the
                // identifiers of the wave before, as Windows soon does. Odd
                // waves keep the system's own, new identifiers.
                if (wave % 2 == 0) tarnWinAdoptThreadId(static_cast<DWORD>(0x7000 + i));
#endif
                arrived.fetch_add(1);
                while (arrived.load() < WAVE_THREADS) std::this_thread::yield();
                seen[static_cast<std::size_t>(i)] = visit();
            });
        }
        for (std::thread& thread : threads) thread.join();
        // Threads alive at the same time never share a context.
        std::set<ThreadContext*> distinct;
        for (const Sighting& sighting : seen) distinct.insert(sighting.context);
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(WAVE_THREADS)) << "wave " << wave;
        sightings.insert(sightings.end(), seen.begin(), seen.end());
    }

    std::map<DWORD, ThreadContext*> contextOf;
    std::size_t reused = 0;
    for (const Sighting& sighting : sightings) {
        EXPECT_TRUE(sighting.worked);
        EXPECT_NE(sighting.context, &fallbackContext);
        const auto [known, isNew] = contextOf.emplace(sighting.threadId, sighting.context);
        if (!isNew) {
            ++reused;
            EXPECT_EQ(sighting.context, known->second) << "thread id " << sighting.threadId;
        }
    }
#if !defined(_WIN32)
    EXPECT_GT(reused, 0u);  // Windows hands identifiers on when it likes; here the adopted ones come back
#endif
    const auto identifiers = static_cast<std::int64_t>(contextOf.size());
    EXPECT_EQ(contextCount, identifiers);
    EXPECT_EQ(entriesOfTheContextKey(), identifiers);
    EXPECT_EQ(liveBlocks(), 1 + 2 * identifiers);  // the key, then an entry and a context per identifier
    EXPECT_EQ(openHandles(), 0);
    EXPECT_EQ(badFrees(), 0);
}

}  // namespace
}  // namespace tarn::test
