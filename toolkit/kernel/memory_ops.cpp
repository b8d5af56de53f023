// SPDX-License-Identifier: MIT
#include "toolkit/kernel/memory_ops.h"

#include "toolkit/kernel/allocator.h"

#include <cstdlib>

namespace tarn::kernel {

namespace {

void* heapAllocate(std::size_t size, void*) { return std::malloc(size); }

void heapRelease(void* block, void*) { std::free(block); }

constexpr Allocator HEAP_ALLOCATOR{heapAllocate, heapRelease, nullptr};

}  // namespace

const Allocator& heapAllocator() { return HEAP_ALLOCATOR; }

void* allocateBlock(std::int32_t size) {
    if (size < 0) {
        return nullptr;
    }
    // malloc(0) may return null; a zero-sized request still gets its own block.
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

void* allocateZeroedBlock(std::int32_t size, std::int32_t count) {
    if (size < 0 || count < 0) {
        return nullptr;
    }
    const std::int64_t total = static_cast<std::int64_t>(size) * count;
    if (total > MAX_BLOCK_SIZE) {
        return nullptr;
    }
    return std::calloc(total == 0 ? 1 : static_cast<std::size_t>(total), 1);
}

void releaseBlock(void* block) { std::free(block); }

}  // namespace tarn::kernel
