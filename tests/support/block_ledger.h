// SPDX-License-Identifier: MIT
// Which memory the recording kernel has handed out, shared by all threads.
#pragma once

#include <cstdint>

namespace tarn::test::detail {

enum class BlockKind { Block, BitmapStorage };

// Notes a block just handed out.
void trackBlock(void* block, BlockKind kind);

// Forgets a block being released and says whether the caller may free it:
// false (and one more bad free) for memory not handed out as `kind`.
bool untrackBlock(void* block, BlockKind kind);

// Blocks of `kind` handed out in the current period and not yet released.
std::int64_t liveBlocks(BlockKind kind);
std::int64_t badFrees();

// Starts a new period: blocks still out stay known, so releasing them later
// is fine, but are not counted as live any more; bad frees start from 0.
void startBlockPeriod();

}  // namespace tarn::test::detail
