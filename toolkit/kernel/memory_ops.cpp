// SPDX-License-Identifier: MIT
#include "toolkit/kernel/memory_ops.h"

#include "toolkit/kernel/allocator.h"

#include <cstddef>
#include <cstdlib>

namespace tarn::kernel {

namespace {

void* heapAllocate(std::size_t size, void*) { return std::malloc(size); }

void heapRelease(void* block, void*) { std::free(block); }

constexpr Allocator HEAP_ALLOCATOR{heapAllocate, heapRelease, nullptr};

}  // namespace

const Allocator& heapAllocator() { return HEAP_ALLOCATOR; }

namespace {

// Every block carries its size in front of it, so that a receiver of a
// block (the host's row sink, handed the module's row buffer) can ask how
// many bytes it may read. The header keeps the block aligned as malloc's.
constexpr std::size_t HEADER_SIZE = 16;
static_assert(HEADER_SIZE % alignof(std::max_align_t) == 0);
constexpr std::uint32_t BLOCK_MARK = 0x6B726E42;  // "Bnrk": a live kernel block

struct BlockHeader {
    std::uint32_t mark;
    std::int32_t size;
};
static_assert(sizeof(BlockHeader) <= HEADER_SIZE);

BlockHeader* headerOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<std::uint8_t*>(block) - HEADER_SIZE);
}

void* finishBlock(void* raw, std::int32_t size) {
    if (raw == nullptr) {
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->mark = BLOCK_MARK;
    header->size = size;
    return static_cast<std::uint8_t*>(raw) + HEADER_SIZE;
}

}  // namespace

void* allocateBlock(std::int32_t size) {
    if (size < 0) {
        return nullptr;
    }
    // A zero-sized request still gets its own block: the header makes it unique.
    return finishBlock(std::malloc(HEADER_SIZE + static_cast<std::size_t>(size)), size);
}

void* allocateZeroedBlock(std::int32_t size, std::int32_t count) {
    if (size < 0 || count < 0) {
        return nullptr;
    }
    const std::int64_t total = static_cast<std::int64_t>(size) * count;
    if (total > MAX_BLOCK_SIZE) {
        return nullptr;
    }
    return finishBlock(std::calloc(HEADER_SIZE + static_cast<std::size_t>(total), 1), static_cast<std::int32_t>(total));
}

std::int32_t blockSize(void* block) {
    if (block == nullptr) {
        return -1;
    }
    const BlockHeader* header = headerOf(block);
    return header->mark == BLOCK_MARK ? header->size : -1;
}

void releaseBlock(void* block) {
    if (block == nullptr) {
        return;
    }
    BlockHeader* header = headerOf(block);
    header->mark = 0;  // a stale pointer to it is no longer taken for a block
    std::free(header);
}

}  // namespace tarn::kernel
