// SPDX-License-Identifier: MIT
// The kernel library's exported C functions. Each one hands its arguments to
// the core in tarn::kernel; bitmap storage comes from the C heap.
#include "abi/toolkit_abi.h"
#include "toolkit/kernel/allocator.h"
#include "toolkit/kernel/bitmap_create.h"
#include "toolkit/kernel/bitmap_ops.h"
#include "toolkit/kernel/bitmap_perspective.h"
#include "toolkit/kernel/file_ops.h"
#include "toolkit/kernel/kernel_setup.h"
#include "toolkit/kernel/memory_ops.h"

namespace kernel = tarn::kernel;

extern "C" {

// Forms the C-callable boundary of the kernel: argument checks and failure results come from the
// core functions called here. Memory comes in two kinds that must not be mixed. Blocks from
// krnAlloc and krnAllocZeroed carry a hidden header and go back through krnFree, while bitmap
// storage is taken from heapAllocator without that header and goes back through krnFreeBitmap. The
// default file functions share one handle space, that of C-runtime descriptors.
TARN_EXPORT void* TARN_CALL krnAllocZeroed(std::int32_t size, std::int32_t count) {
    // The product is formed in 64 bits: 65536 times 65536 is 4294967296, above MAX_BLOCK_SIZE, so
    // the result is null and not a small wrapped block.
    return kernel::allocateZeroedBlock(size, count);
}

// The pointer returned lies 16 bytes into the malloc block, so passing it to free() directly would
// corrupt the heap.
TARN_EXPORT void* TARN_CALL krnAlloc(std::int32_t size) { return kernel::allocateBlock(size); }

TARN_EXPORT void TARN_CALL krnFree(void* block) { kernel::releaseBlock(block); }

// Reads the header in front of the block. A zero-sized block answers 0, which keeps it apart from
// the -1 for null.
TARN_EXPORT std::int32_t TARN_CALL krnBlockSize(void* block) { return kernel::blockSize(block); }

TARN_EXPORT std::int32_t TARN_CALL krnInitialize() { return kernel::initialize(); }

// The user value is the host's and means nothing to the default functions.
TARN_EXPORT std::int32_t TARN_CALL krnDefaultOpen(const char* fileName, std::int32_t accessFlags,
                                                  std::int32_t permissionFlags, std::intptr_t) {
    return kernel::openFile(fileName, accessFlags, permissionFlags);
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultRead(std::int32_t handle, void* buffer, std::int32_t count,
                                                  std::intptr_t) {
    // With 60 bytes left in the file, a request for 100 returns 60 and the next one 0.
    return kernel::readFile(handle, buffer, count);
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultWrite(std::int32_t handle, const void* buffer, std::int32_t count,
                                                   std::intptr_t) {
    return kernel::writeFile(handle, buffer, count);
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin,
                                                  std::intptr_t) {
    // Positions come back as 32-bit values: seeking to the end of a 3000000000-byte file gives -1
    // and restores the old position.
    return kernel::seekFile(handle, offset, origin);
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultClose(std::int32_t handle, std::intptr_t) {
    return kernel::closeFile(handle);
}

TARN_EXPORT std::int32_t TARN_CALL krnInitBitmap(HostBitmap* bitmap, std::int32_t structSize, std::int32_t width,
                                                 std::int32_t height, std::int32_t bitsPerPixel) {
    return kernel::initBitmap(bitmap, structSize, width, height, bitsPerPixel);
}

TARN_EXPORT std::int32_t TARN_CALL krnSetPalette(HostBitmap* target, const std::uint8_t* entries, std::int32_t count) {
    return kernel::setPalette(target, entries, count);
}

TARN_EXPORT std::int32_t TARN_CALL krnCreateBitmap(HostBitmap* bitmap, std::int32_t structSize,
                                                   std::int32_t sourceLayout, std::int32_t width, std::int32_t height,
                                                   std::int32_t bitsPerPixel, std::int32_t paletteCount,
                                                   const std::uint8_t* palette, std::int32_t viewPerspective,
                                                   const void* data, std::int32_t dataSize) {
    // Filled by position, and the first five values are all std::int32_t, so two of them swapped
    // would still compile.
    const kernel::BitmapSource source{sourceLayout, width,           height, bitsPerPixel, paletteCount,
                                      palette,      viewPerspective, data,   dataSize};
    return kernel::createBitmap(bitmap, structSize, source, kernel::heapAllocator());
}

TARN_EXPORT std::int32_t TARN_CALL krnGetRow(const HostBitmap* bitmap, void* buffer, std::int32_t row,
                                             std::int32_t byteCount) {
    return kernel::getRow(bitmap, buffer, row, byteCount);
}

TARN_EXPORT std::int32_t TARN_CALL krnFreeBitmap(HostBitmap* bitmap) {
    return kernel::freeBitmap(bitmap, kernel::heapAllocator());
}

TARN_EXPORT std::int32_t TARN_CALL krnChangeViewPerspective(HostBitmap* destination, HostBitmap* bitmap,
                                                            std::int32_t structSize, std::int32_t viewPerspective) {
    // A copy made here gets storage from the same allocator that krnFreeBitmap releases through;
    // the in-place case allocates nothing.
    return kernel::changeViewPerspective(destination, bitmap, structSize, viewPerspective, kernel::heapAllocator());
}

}  // extern "C"
