// SPDX-License-Identifier: MIT
#include "toolkit/kernel/memory_ops.h"

#include "toolkit/kernel/allocator.h"

#include <cstdlib>

namespace tarn::kernel {

namespace {

void* heap_allocate(std::size_t size, void*) { return std::malloc(size); }

void heap_release(void* block, void*) { std::free(block); }

constexpr Allocator kHeapAllocator{heap_allocate, heap_release, nullptr};

}  // namespace

const Allocator& heap_allocator() { return kHeapAllocator; }

void* allocate_block(std::int32_t size) {
    if (size < 0) {
        return nullptr;
    }
    // malloc(0) may return null; a zero-sized request still gets its own block.
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

void* allocate_zeroed_block(std::int32_t size, std::int32_t count) {
    if (size < 0 || count < 0) {
        return nullptr;
    }
    const std::int64_t total = static_cast<std::int64_t>(size) * count;
    if (total > kMaxBlockSize) {
        return nullptr;
    }
    return std::calloc(total == 0 ? 1 : static_cast<std::size_t>(total), 1);
}

void release_block(void* block) { std::free(block); }

}  // namespace tarn::kernel
