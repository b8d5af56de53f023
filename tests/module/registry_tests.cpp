// SPDX-License-Identifier: MIT
// The thread-keyed registry: its list operations and per-thread values.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "module/module_state.h"

namespace tarn::test {
namespace {

// The destructor is a plain function with no state of its own, so it records here. The vector
// outlives each test and is emptied in SetUp.
std::vector<void*> destroyed;
void recordDestruction(void* value) { destroyed.push_back(value); }

std::vector<Key> keysInList() {
    std::vector<Key> keys;
    // The keys are listed from the front, so the newest comes first.
    for (KeyNode* node = keyList; node != nullptr; node = node->nextKey) keys.push_back(node);
    return keys;
}

int entryCount(Key key) {
    int entries = 0;
    // The walk takes no lock, so callers join their other threads before counting.
    for (ThreadEntry* entry = key->entries; entry != nullptr; entry = entry->nextEntry) ++entries;
    return entries;
}

// Checks both directions of the key list's links.
void expectListLinks() {
    // Starting from null also checks that the first node has no predecessor.
    KeyNode* previous = nullptr;
    for (KeyNode* node = keyList; node != nullptr; node = node->nextKey) {
        EXPECT_EQ(node->prevKey, previous);
        previous = node;
    }
}

class RegistryTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        destroyed.clear();
    }
    void TearDown() override {
        // keysInList() returns a copy, so unregistering can free nodes without disturbing this
        // loop. It has to run before the base TearDown, which unregisters only ContextKey before
        // it resets the kernel.
        for (Key key : keysInList()) keyUnregister(key);
        ModuleTest::TearDown();
    }
};

// Only the addresses of these elements are used, as distinct non-null values; their contents do
// not matter.
int marker[8];

TEST_F(RegistryTest, NoKeyAndAnEmptyListAnswerNothingAndChangeNothing) {
    ASSERT_EQ(keyList, nullptr);
    // This is a non-null key that was never registered and points to no key node, so it can be
    // refused only by looking for it in the list.
    const Key stranger = reinterpret_cast<Key>(&marker[0]);
    // The same refusals are checked on an empty list here and with one real key registered below.
    for (Key key : {noKey(), stranger}) {
        EXPECT_EQ(keyGetValue(key), nullptr);
        EXPECT_EQ(keySetValue(key, &marker[1]), 0);
        EXPECT_EQ(keyUnregister(key), 0);
        EXPECT_EQ(keyIsRegistered(key), 0);
    }
    const Key real = keyRegister(nullptr);
    ASSERT_NE(real, noKey());
    EXPECT_EQ(keyGetValue(noKey()), nullptr);
    EXPECT_EQ(keySetValue(noKey(), &marker[1]), 0);
    EXPECT_EQ(keyUnregister(noKey()), 0);
    EXPECT_EQ(keySetValue(stranger, &marker[1]), 0);
    EXPECT_EQ(keysInList(), std::vector<Key>{real});
    EXPECT_EQ(real->entries, nullptr);
    // The one block is the real key's node; the refused calls allocated no entry.
    EXPECT_EQ(liveBlocks(), 1);
}

TEST_F(RegistryTest, NewKeysGoToTheFrontAndUnregisteringAnyNodeKeepsTheOthers) {
    const Key a = keyRegister(nullptr);
    const Key b = keyRegister(nullptr);
    const Key c = keyRegister(nullptr);
    const Key d = keyRegister(nullptr);
    EXPECT_EQ(keysInList(), (std::vector<Key>{d, c, b, a}));
    // Each key stores itself as its value, so a mix-up between keys would show when the value is
    // read back.
    for (Key key : {a, b, c, d}) ASSERT_EQ(keySetValue(key, key), 1);

    EXPECT_EQ(keyUnregister(b), 1);  // a middle node
    EXPECT_EQ(keysInList(), (std::vector<Key>{d, c, a}));
    expectListLinks();
    EXPECT_EQ(keyUnregister(d), 1);  // the first node
    EXPECT_EQ(keysInList(), (std::vector<Key>{c, a}));
    expectListLinks();
    EXPECT_EQ(keyUnregister(a), 1);  // the last node
    EXPECT_EQ(keysInList(), std::vector<Key>{c});
    expectListLinks();
    // The value of c survives the removal of all its neighbours.
    EXPECT_EQ(keyGetValue(c), c);
    EXPECT_EQ(keyUnregister(c), 1);  // the only node
    EXPECT_EQ(keyList, nullptr);
    EXPECT_EQ(keyUnregister(c), 0);  // gone already
    EXPECT_EQ(liveBlocks(), 0);
}

TEST_F(RegistryTest, EachThreadHasOneEntryAndReadsItsOwnValue) {
    const Key key = keyRegister(nullptr);
    EXPECT_EQ(keyGetValue(key), nullptr);
    ASSERT_EQ(keySetValue(key, &marker[0]), 1);
    // The second call replaces the thread's value and adds no second entry.
    ASSERT_EQ(keySetValue(key, &marker[1]), 1);
    EXPECT_EQ(entryCount(key), 1);
    EXPECT_EQ(keyGetValue(key), &marker[1]);

    ThreadEntry* first = key->entries;
    // The variable starts non-null, so finding null later proves that the other thread ran and
    // read nothing.
    void* seenByOther = &marker[7];
    std::thread other([&] {
        seenByOther = keyGetValue(key);
        keySetValue(key, &marker[2]);
    });
    // The join comes first because the checks below walk the entries the other thread has changed.
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(entryCount(key), 2);
    EXPECT_EQ(key->entries->nextEntry, first);  // the newer thread at the front
    EXPECT_EQ(first->prevEntry, key->entries);
    EXPECT_EQ(key->entries->threadValue, &marker[2]);
    // The other thread's value sits at the front, but this thread still finds its own by thread
    // id.
    EXPECT_EQ(keyGetValue(key), &marker[1]);
    EXPECT_EQ(first->threadId, GetCurrentThreadId());
}

TEST_F(RegistryTest, UnregisteringRunsTheDestructorOnEveryEntryNewestFirst) {
    const Key key = keyRegister(recordDestruction);
    keySetValue(key, &marker[0]);
    // Each thread is joined before the next starts, which fixes the order of the entries. Each new
    // one goes to the front, so the destructor sees markers 2, 1 and 0.
    std::thread([&] { keySetValue(key, &marker[1]); }).join();
    std::thread([&] { keySetValue(key, &marker[2]); }).join();
    const Key other = keyRegister(recordDestruction);
    keySetValue(other, &marker[3]);

    EXPECT_EQ(keyUnregister(key), 1);
    EXPECT_EQ(destroyed, (std::vector<void*>{&marker[2], &marker[1], &marker[0]}));
    // The second key uses the same destructor, yet its entry must be left out of the first key's
    // release.
    EXPECT_EQ(keyGetValue(other), &marker[3]);
    EXPECT_EQ(liveBlocks(), 2);  // the other key and its entry
}

TEST_F(RegistryTest, ANullDestructorOnlyFreesTheEntries) {
    const Key key = keyRegister(nullptr);
    keySetValue(key, &marker[0]);
    std::thread([&] { keySetValue(key, &marker[1]); }).join();
    // The three blocks are the key and one entry for each of the two threads.
    EXPECT_EQ(liveBlocks(), 3);
    EXPECT_EQ(keyUnregister(key), 1);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(liveBlocks(), 0);
    EXPECT_EQ(badFrees(), 0);
}

TEST_F(RegistryTest, AllocationFailuresLeaveTheRegistryAsItWas) {
    failNth(Op::Alloc, 1);
    EXPECT_EQ(keyRegister(nullptr), noKey());
    EXPECT_EQ(keyList, nullptr);

    const Key key = keyRegister(nullptr);
    keySetValue(key, &marker[0]);
    // A new thread has no entry yet, so setting its value must allocate one, and that allocation
    // is the one that fails.
    std::thread([&] {
        failNth(Op::Alloc, 1);
        EXPECT_EQ(keySetValue(key, &marker[1]), 0);
        EXPECT_EQ(keyGetValue(key), nullptr);
    }).join();
    // The failed call linked no half-made entry into the list, and this thread's value is
    // unchanged.
    EXPECT_EQ(entryCount(key), 1);
    EXPECT_EQ(keyGetValue(key), &marker[0]);
    // Replacing a thread's value allocates nothing, so it cannot fail.
    failNth(Op::Alloc, 1, true);
    EXPECT_EQ(keySetValue(key, &marker[2]), 1);
    EXPECT_EQ(keyGetValue(key), &marker[2]);
}

}  // namespace
}  // namespace tarn::test
