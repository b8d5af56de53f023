// SPDX-License-Identifier: MIT
// Memory blocks handed to the module: krnAlloc, krnAllocZeroed and krnFree.
#pragma once

#include <cstdint>

namespace tarn::kernel {

// The largest block the kernel hands out. The kernel's sizes are 32-bit
// values, so nothing bigger could be described to it anyway.
constexpr std::int64_t MAX_BLOCK_SIZE = INT32_MAX;

// A block of `size` bytes, or null. Size 0 gives a valid, unique block;
// a negative size gives null.
void* allocateBlock(std::int32_t size);

// A zero-filled block of size * count bytes, or null if either is negative or
// the product exceeds MAX_BLOCK_SIZE.
void* allocateZeroedBlock(std::int32_t size, std::int32_t count);

// The size a block of either allocator was asked for; -1 for null. Only for
// blocks these functions handed out and that are not yet released.
std::int32_t blockSize(void* block);

// Releases a block of either allocator; null is ignored.
void releaseBlock(void* block);

}  // namespace tarn::kernel
