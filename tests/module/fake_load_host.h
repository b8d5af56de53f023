// SPDX-License-Identifier: MIT
// A host for loading tests: the request's functions, recording what the
// module asks of them. Its memory loader asks the installed raw-data callback
// for the data's description and makes the work bitmap from the data as if
// it were uncompressed rows, so coded paths can be followed without a codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/toolkit_abi.h"

namespace tarn::test {

struct DeliveredRow {
    std::vector<std::uint8_t> bytes;
    std::int32_t flags;
    std::int32_t index;
    std::int32_t count;
    std::intptr_t sinkContext;
    std::intptr_t sinkUserValue;
    HostBitmap* target;
};

struct FakeLoadHost {
    // What the host functions saw and did, in call order ("getRawInfoUserValue",
    // "setRawInfoCallback", "loadFromMemory", "rowSink").
    std::vector<std::string> events;
    std::vector<DeliveredRow> rows;
    RawInfo lastRawInfo{};
    std::vector<std::intptr_t> loaderArgs;  // data, bitmap, then the six values

    // The installed raw-data callback and its user value.
    RawInfoCallback installedCallback = nullptr;
    std::intptr_t installedUserValue = 0;

    std::int32_t loaderResult = RESULT_OK;
    std::int32_t sinkFailsAtRow = -1;  // that row's rowSink answers sinkFailure
    std::int32_t sinkFailure = 0;
    std::int32_t loaderHeight = -1;  // when >= 0, the loader's bitmap has this height instead
    std::int32_t rowLength = 0;      // bytes of each delivered row to keep

    HostBitmap target{};
    LoadRequest request{};

    explicit FakeLoadHost(const std::string& fileName);
    FakeLoadHost(const FakeLoadHost&) = delete;
    FakeLoadHost& operator=(const FakeLoadHost&) = delete;
    ~FakeLoadHost();

private:
    std::string fileName_;
};

}  // namespace tarn::test
