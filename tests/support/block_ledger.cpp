// SPDX-License-Identifier: MIT
#include "support/block_ledger.h"

#include <mutex>
#include <unordered_map>

namespace tarn::test::detail {

namespace {

// Keeps a table of handed-out blocks by address, so that a release can be checked against it. The
// functions share one ledger and hold its mutex while they use it. A new period zeroes the counts
// but keeps the table, and each entry's period tells whether its release still lowers a count.
struct Tracked {
    BlockKind kind;
    std::uint64_t period;
};

struct Ledger {
    std::mutex mutex;
    std::unordered_map<const void*, Tracked> blocks;
    std::uint64_t period = 0;
    // Indexed by slot().
    std::int64_t live[2] = {0, 0};
    std::int64_t badFrees = 0;
};

Ledger& theLedger() {
    // Never destroyed: calls made while the process exits still find it.
    static Ledger& ledger = *new Ledger();
    return ledger;
}

std::size_t slot(BlockKind kind) { return kind == BlockKind::Block ? 0 : 1; }

}  // namespace

void trackBlock(void* block, BlockKind kind) {
    Ledger& ledger = theLedger();
    const std::lock_guard lock(ledger.mutex);
    ledger.blocks[block] = Tracked{kind, ledger.period};
    ++ledger.live[slot(kind)];
}

bool untrackBlock(void* block, BlockKind kind) {
    Ledger& ledger = theLedger();
    const std::lock_guard lock(ledger.mutex);
    const auto found = ledger.blocks.find(block);
    // A release as the wrong kind leaves the entry in place, so a later one with the right kind
    // still succeeds.
    if (found == ledger.blocks.end() || found->second.kind != kind) {
        ++ledger.badFrees;
        return false;
    }
    // A block tracked in period 0 and released in period 1 was already dropped from the count;
    // subtracting it would give -1.
    if (found->second.period == ledger.period) {
        --ledger.live[slot(kind)];
    }
    ledger.blocks.erase(found);
    return true;
}

std::int64_t liveBlocks(BlockKind kind) {
    Ledger& ledger = theLedger();
    const std::lock_guard lock(ledger.mutex);
    return ledger.live[slot(kind)];
}

std::int64_t badFrees() {
    Ledger& ledger = theLedger();
    const std::lock_guard lock(ledger.mutex);
    return ledger.badFrees;
}

void startBlockPeriod() {
    Ledger& ledger = theLedger();
    const std::lock_guard lock(ledger.mutex);
    ++ledger.period;
    ledger.live[0] = 0;
    ledger.live[1] = 0;
    ledger.badFrees = 0;
}

}  // namespace tarn::test::detail
