// SPDX-License-Identifier: MIT
#include "bench/counting_allocator.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" {
// Replaces the C allocation functions with wrappers that pass the work to the C library's
// `__libc_` entry points and count what each block really occupies. Two atomics hold the bytes in
// use and their peak, shared by all threads; resetPeak starts a new measurement from the present
// level.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peak{0};

void counted(void* block, int sign) {
    if (block == nullptr) return;
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t now = inUse.fetch_add(sign * size) + sign * size;
    std::int64_t highest = peak.load();
    // A failed exchange reloads `highest`, so the loop ends once another thread has stored a peak
    // at least as high.
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {}
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    counted(block, 1);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    counted(block, 1);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // Taken off first, as the size of `block` cannot be read once it may have been freed.
    counted(block, -1);
    void* moved = __libc_realloc(block, size);
    counted(moved != nullptr ? moved : (size == 0 ? nullptr : block), 1);
    return moved;
}

void free(void* block) {
    counted(block, -1);
    __libc_free(block);
}

}  // extern "C"

namespace tarn::bench {

std::int64_t heapInUse() { return inUse.load(); }
std::int64_t heapPeak() { return peak.load(); }
void resetPeak() { peak.store(inUse.load()); }

}  // namespace tarn::bench
