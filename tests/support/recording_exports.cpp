// SPDX-License-Identifier: MIT
// The recording kernel's krn* functions. Each one asks the fault plan first
// (for its kind), does the work (memory through the block ledger, files in
// memory, bitmaps through the real kernel code with counted storage) and logs
// the call with its result.
#include "abi/toolkit_abi.h"
#include "support/block_ledger.h"
#include "support/call_log.h"
#include "support/fault_plan.h"
#include "support/memory_files.h"
#include "toolkit/kernel/allocator.h"
#include "toolkit/kernel/bitmap_create.h"
#include "toolkit/kernel/bitmap_ops.h"
#include "toolkit/kernel/bitmap_perspective.h"
#include "toolkit/kernel/kernel_setup.h"
#include "toolkit/kernel/memory_ops.h"

#include <cstdlib>

namespace {

namespace kernel = tarn::kernel;
using tarn::test::Op;
using tarn::test::detail::address;
using tarn::test::detail::BlockKind;
using tarn::test::detail::logCall;
using tarn::test::detail::noteCall;

// Bitmap storage: an allocation like any other for faults and counting.
void* allocateStorage(std::size_t size, void*) {
    // Asked before malloc, so a planned failure leaves memory and ledger untouched. Storage shares
    // its counter with krnAlloc and krnAllocZeroed: after one krnAlloc, a plan for the second
    // allocation strikes here. These allocations are counted but get no log entry of their own.
    if (noteCall(Op::Alloc)) {
        return nullptr;
    }
    void* storage = std::malloc(size);
    if (storage != nullptr) {
        // Tracked under its own kind, so handing this storage to krnFree counts as a bad free and
        // does not release it.
        tarn::test::detail::trackBlock(storage, BlockKind::BitmapStorage);
    }
    return storage;
}

void releaseStorage(void* storage, void*) {
    // The ledger decides first: memory it does not know as bitmap storage adds a bad free and is
    // left alone. Null is ignored without being counted.
    if (storage != nullptr && tarn::test::detail::untrackBlock(storage, BlockKind::BitmapStorage)) {
        std::free(storage);
    }
}

// Create, free and change of perspective all get this same pair, so storage made by one of them
// can be released by another.
constexpr kernel::Allocator STORAGE_ALLOCATOR{allocateStorage, releaseStorage, nullptr};

// Lets null through untracked, so a failed allocation leaves no entry, and returns the block so
// that calls can be nested.
void* countedBlock(void* block) {
    if (block != nullptr) {
        tarn::test::detail::trackBlock(block, BlockKind::Block);
    }
    return block;
}

}  // namespace

extern "C" {

TARN_EXPORT void* TARN_CALL krnAllocZeroed(std::int32_t size, std::int32_t count) {
    // A planned fault skips the kernel altogether; the caller gets null, just as when the kernel
    // itself returns null.
    void* block = noteCall(Op::Alloc) ? nullptr : countedBlock(kernel::allocateZeroedBlock(size, count));
    // Logged after the work, with null as 0. Calls running at the same time on several threads may
    // therefore be logged in another order than they began.
    logCall("krnAllocZeroed", {size, count}, address(block));
    return block;
}

TARN_EXPORT void* TARN_CALL krnAlloc(std::int32_t size) {
    // Counts as the same kind of fault as krnAllocZeroed, so one plan covers a mix of both.
    void* block = noteCall(Op::Alloc) ? nullptr : countedBlock(kernel::allocateBlock(size));
    logCall("krnAlloc", {size}, address(block));
    return block;
}

TARN_EXPORT void TARN_CALL krnFree(void* block) {
    // Forgotten before it is freed, so that a block another thread is handed
    // at the same address is never confused with this one.
    if (block != nullptr && tarn::test::detail::untrackBlock(block, BlockKind::Block)) {
        kernel::releaseBlock(block);
    }
    // Logged for null and for refused blocks too. The address is used only as a number here, since
    // the block may already be gone.
    logCall("krnFree", {address(block)}, 0);
}

TARN_EXPORT std::int32_t TARN_CALL krnBlockSize(void* block) {
    // Not a fault kind, so no plan can make this call fail; it is only logged.
    const std::int32_t size = kernel::blockSize(block);
    logCall("krnBlockSize", {address(block)}, size);
    return size;
}

TARN_EXPORT std::int32_t TARN_CALL krnInitialize() {
    const std::int32_t result = kernel::initialize();
    logCall("krnInitialize", {}, result);
    return result;
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultOpen(const char* fileName, std::int32_t accessFlags,
                                                  std::int32_t permissionFlags, std::intptr_t userValue) {
    // A planned fault gives -1, the same value as a refused open, and neither creates nor empties
    // the file.
    const std::int32_t handle = noteCall(Op::Open) ? -1 : tarn::test::detail::openMemoryFile(fileName, accessFlags);
    // The permission flags and the user value have no effect on the memory files; they appear only
    // in the log. A null name is logged as address 0 with empty text.
    logCall("krnDefaultOpen", {address(fileName), accessFlags, permissionFlags, userValue}, handle,
            fileName != nullptr ? fileName : "");
    return handle;
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultRead(std::int32_t handle, void* buffer, std::int32_t count,
                                                  std::intptr_t userValue) {
    // A planned fault reads 0 bytes and leaves the position where it was, so the result alone
    // looks like the end of the file.
    const std::int32_t got = noteCall(Op::Read) ? 0 : tarn::test::detail::readMemoryFile(handle, buffer, count);
    logCall("krnDefaultRead", {handle, address(buffer), count, userValue}, got);
    return got;
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultWrite(std::int32_t handle, const void* buffer, std::int32_t count,
                                                   std::intptr_t userValue) {
    // A planned fault reports 0 bytes written and changes neither the file nor the position.
    const std::int32_t put = noteCall(Op::Write) ? 0 : tarn::test::detail::writeMemoryFile(handle, buffer, count);
    logCall("krnDefaultWrite", {handle, address(buffer), count, userValue}, put);
    return put;
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin,
                                                  std::intptr_t userValue) {
    // A planned fault returns -1 like a seek out of range, and the handle keeps its old position.
    const std::int32_t position = noteCall(Op::Seek) ? -1 : tarn::test::detail::seekMemoryFile(handle, offset, origin);
    logCall("krnDefaultSeek", {handle, offset, origin, userValue}, position);
    return position;
}

TARN_EXPORT std::int32_t TARN_CALL krnDefaultClose(std::int32_t handle, std::intptr_t userValue) {
    // Closing asks no fault plan, so a test's planned failures cannot keep a handle open. An
    // unknown handle gives -1 and is still logged.
    const std::int32_t result = tarn::test::detail::closeMemoryFile(handle);
    logCall("krnDefaultClose", {handle, userValue}, result);
    return result;
}

TARN_EXPORT std::int32_t TARN_CALL krnInitBitmap(HostBitmap* bitmap, std::int32_t structSize, std::int32_t width,
                                                 std::int32_t height, std::int32_t bitsPerPixel) {
    // Gets no storage allocator, unlike krnCreateBitmap.
    const std::int32_t result = kernel::initBitmap(bitmap, structSize, width, height, bitsPerPixel);
    logCall("krnInitBitmap", {address(bitmap), structSize, width, height, bitsPerPixel}, result);
    return result;
}

TARN_EXPORT std::int32_t TARN_CALL krnSetPalette(HostBitmap* target, const std::uint8_t* entries, std::int32_t count) {
    const std::int32_t result = kernel::setPalette(target, entries, count);
    logCall("krnSetPalette", {address(target), address(entries), count}, result);
    return result;
}

TARN_EXPORT std::int32_t TARN_CALL krnCreateBitmap(HostBitmap* bitmap, std::int32_t structSize,
                                                   std::int32_t sourceLayout, std::int32_t width, std::int32_t height,
                                                   std::int32_t bitsPerPixel, std::int32_t paletteCount,
                                                   const std::uint8_t* palette, std::int32_t viewPerspective,
                                                   const void* data, std::int32_t dataSize) {
    // Filled by position, so the order must match the members of BitmapSource. Many neighbours are
    // plain integers, and swapping two of them would still compile.
    const kernel::BitmapSource source{sourceLayout, width,           height, bitsPerPixel, paletteCount,
                                      palette,      viewPerspective, data,   dataSize};
    // No fault is asked for here directly. A planned Alloc failure reaches the kernel as null from
    // allocateStorage, so the kernel's own handling of failed storage decides the result.
    const std::int32_t result = kernel::createBitmap(bitmap, structSize, source, STORAGE_ALLOCATOR);
    logCall("krnCreateBitmap",
            {address(bitmap), structSize, sourceLayout, width, height, bitsPerPixel, paletteCount, address(palette),
             viewPerspective, address(data), dataSize},
            result);
    return result;
}

TARN_EXPORT std::int32_t TARN_CALL krnGetRow(const HostBitmap* bitmap, void* buffer, std::int32_t row,
                                             std::int32_t byteCount) {
    // The byte count goes to the kernel and the log as given; the result is what the kernel
    // reports.
    const std::int32_t copied = kernel::getRow(bitmap, buffer, row, byteCount);
    logCall("krnGetRow", {address(bitmap), address(buffer), row, byteCount}, copied);
    return copied;
}

TARN_EXPORT std::int32_t TARN_CALL krnFreeBitmap(HostBitmap* bitmap) {
    // Storage given back through this allocator is checked against the ledger, so releasing the
    // same storage twice adds a bad free instead of reaching std::free again.
    const std::int32_t result = kernel::freeBitmap(bitmap, STORAGE_ALLOCATOR);
    logCall("krnFreeBitmap", {address(bitmap)}, result);
    return result;
}

TARN_EXPORT std::int32_t TARN_CALL krnChangeViewPerspective(HostBitmap* destination, HostBitmap* bitmap,
                                                            std::int32_t structSize, std::int32_t viewPerspective) {
    // Each allocation made through this allocator counts as one Alloc call, so a plan can strike
    // in the middle of the change.
    const std::int32_t result =
        kernel::changeViewPerspective(destination, bitmap, structSize, viewPerspective, STORAGE_ALLOCATOR);
    logCall("krnChangeViewPerspective", {address(destination), address(bitmap), structSize, viewPerspective}, result);
    return result;
}

}  // extern "C"
