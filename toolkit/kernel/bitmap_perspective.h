// SPDX-License-Identifier: MIT
// krnChangeViewPerspective: putting a bitmap's rows in top-down or bottom-up order.
#pragma once

#include "abi/toolkit_abi.h"
#include "toolkit/kernel/allocator.h"

#include <cstdint>

namespace tarn::kernel {

// Whether rows stored in `viewPerspective` order start with the top row.
constexpr bool isTopDown(std::int32_t viewPerspective) { return viewPerspective == VIEW_TOP_DOWN; }

// With a null `destination` (or `destination` == `bitmap`), reverses the
// stored rows of `bitmap` in place if its row order differs from the one
// requested, and then records the requested perspective; the same order is
// left alone. Otherwise makes `destination` a copy of `bitmap` with its own
// storage from `allocator`, rows in the requested order.
// ERR_FILE_FORMAT for a null bitmap, a `structSize` too small for the
// descriptor written or rows outside the storage; ERR_NO_MEMORY if the copy's
// storage cannot be had (destination untouched); RESULT_OK.
std::int32_t changeViewPerspective(HostBitmap* destination, HostBitmap* bitmap, std::int32_t structSize,
                                   std::int32_t viewPerspective, const Allocator& allocator);

}  // namespace tarn::kernel
