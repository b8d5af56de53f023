// SPDX-License-Identifier: MIT
// The recording fax library: faxSave logs its call, writes the chosen bytes
// through the kernel's write function (a memory file) and gives the chosen
// result. A stream the host offered for the bitmap (the fax library's own
// offer, toolkit/fax/carried_stream.cpp, linked in) is written in place of
// the chosen bytes, as the fax library writes it in place of its coding.
#include <mutex>

#include "abi/toolkit_abi.h"
#include "support/call_log.h"
#include "support/recording_kernel.h"
#include "toolkit/fax/carried_stream.h"

namespace {

struct FaxBehaviour {
    std::mutex mutex;
    std::vector<std::uint8_t> payload;
    std::int32_t result = RESULT_OK;
};

FaxBehaviour& behaviour() {
    static FaxBehaviour& shared = *new FaxBehaviour();
    return shared;
}

}  // namespace

namespace tarn::test {

void setFaxSaveBehaviour(std::vector<std::uint8_t> payload, std::int32_t result) {
    FaxBehaviour& fax = behaviour();
    const std::lock_guard<std::mutex> lock(fax.mutex);
    fax.payload = std::move(payload);
    fax.result = result;
}

}  // namespace tarn::test

extern "C" TARN_EXPORT std::int32_t TARN_CALL faxSave(SaveRequest* request, std::int32_t handle, HostBitmap* bitmap,
                                                      std::intptr_t saveValueA, std::int32_t format,
                                                      std::int32_t saveValueB, std::intptr_t saveValueC,
                                                      std::intptr_t saveValueD, std::int32_t optionA,
                                                      std::int32_t optionB, std::int32_t optionC,
                                                      std::int32_t optionD) {
    std::vector<std::uint8_t> payload;
    std::int32_t result;
    {
        FaxBehaviour& fax = behaviour();
        const std::lock_guard<std::mutex> lock(fax.mutex);
        payload = fax.payload;
        result = fax.result;
    }
    // The bitmap's width and height as faxSave saw them, for the tests.
    using tarn::test::detail::address;
    tarn::test::detail::logCall("faxSave",
                                {address(request), handle, address(bitmap), saveValueA, format, saveValueB, saveValueC,
                                 saveValueD, optionA, optionB, optionC, optionD, bitmap->width, bitmap->height},
                                result);
    if (const tarn::fax::CarriedBytes carried = tarn::fax::takeCarriedStream(*bitmap, format);
        carried.data != nullptr) {
        if (krnDefaultWrite(handle, carried.data, carried.size, 0) != carried.size) return ERR_FILE_WRITE;
        return result;
    }
    if (!payload.empty()) {
        const auto size = static_cast<std::int32_t>(payload.size());
        if (krnDefaultWrite(handle, payload.data(), size, 0) != size) return ERR_FILE_WRITE;
    }
    return result;
}
