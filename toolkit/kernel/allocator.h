// SPDX-License-Identifier: MIT
// Where the bitmap operations get their row storage from. The shared kernel
// uses the C heap; the recording stand-in of the tests passes its own pair of
// functions so that storage is counted and allocation faults can be injected.
#pragma once

#include <cstddef>

namespace tarn::kernel {

struct Allocator {
    // Returns a block of at least `size` bytes (size > 0), or null.
    void* (*allocate)(std::size_t size, void* context);
    // Releases a block that `allocate` of the same allocator returned; null is ignored.
    void (*release)(void* block, void* context);
    void* context;
};

// malloc/free.
const Allocator& heapAllocator();

}  // namespace tarn::kernel
