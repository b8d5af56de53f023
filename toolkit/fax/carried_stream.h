// SPDX-License-Identifier: MIT
// The fax library's per-thread offer of a coded stream to carry
// (faxOfferCodedStream, faxWithdrawCodedStream), and how faxSave takes it.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"

namespace tarn::fax {

struct CarriedBytes {
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;
};

// This thread's offer, when it was made for `bitmap` as faxSave sees it now
// and for `format`, and its size is plausible for the bitmap: the offer is
// then marked taken and its bytes returned. Otherwise nothing (data null),
// and the offer stays as it was.
CarriedBytes takeCarriedStream(const HostBitmap& bitmap, std::int32_t format);

}  // namespace tarn::fax
