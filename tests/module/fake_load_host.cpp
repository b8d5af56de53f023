// SPDX-License-Identifier: MIT
#include "module/fake_load_host.h"

#include <cstring>

namespace tarn::test {

namespace {

// The host functions carry no context of their own; the test's host is found
// here (one load at a time per test).
FakeLoadHost* current = nullptr;

// The callback and user value the host had installed before the load.
std::int32_t TARN_CALL hostOwnCallback(std::intptr_t, RawInfo*, std::intptr_t) { return RESULT_OK; }
// Set beside hostOwnCallback by the constructor, so a test can tell whether the host's own pair is
// in place again after a load.
constexpr std::intptr_t HOST_OWN_USER_VALUE = 0x5678;

// Answers with the value installed at this moment, so the host's own value can be read only before
// setRawInfoCallback replaces it.
std::intptr_t TARN_CALL getRawInfoUserValue() {
    current->events.push_back("getRawInfoUserValue");
    return current->installedUserValue;
}

RawInfoCallback TARN_CALL setRawInfoCallback(RawInfoCallback callback, std::intptr_t userValue) {
    current->events.push_back("setRawInfoCallback");
    // Only the old callback is handed back. The old user value is overwritten below, so a caller
    // that means to restore both must have read it beforehand.
    const RawInfoCallback previous = current->installedCallback;
    current->installedCallback = callback;
    current->installedUserValue = userValue;
    return previous;
}

std::int32_t TARN_CALL loadFromMemory(const void* data, HostBitmap* bitmap, std::int32_t structSize, std::int32_t mode,
                                      std::int32_t reservedA, std::int32_t dataSize, std::int32_t reservedB,
                                      std::int32_t reservedC) {
    FakeLoadHost& host = *current;
    host.events.push_back("loadFromMemory");
    host.loaderArgs = {reinterpret_cast<std::intptr_t>(data),
                       reinterpret_cast<std::intptr_t>(bitmap),
                       structSize,
                       mode,
                       reservedA,
                       dataSize,
                       reservedB,
                       reservedC};
    // A field that the callback leaves unset keeps the 0x77 pattern instead of a plausible zero.
    std::memset(&host.lastRawInfo, 0x77, sizeof host.lastRawInfo);
    host.installedCallback(0, &host.lastRawInfo, host.installedUserValue);
    // A planned failure comes after the callback has run, so the event, the arguments and
    // lastRawInfo are recorded although no bitmap is made.
    if (host.loaderResult != RESULT_OK) return host.loaderResult;
    // Zero is an override too; only a negative loaderHeight takes the described one. With a
    // described height of 8, loaderHeight 5 gives 5 rows and -1 gives 8.
    const std::int32_t height = host.loaderHeight >= 0 ? host.loaderHeight : host.lastRawInfo.height;
    return krnCreateBitmap(bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, host.lastRawInfo.width, height, 1, 0,
                           nullptr, VIEW_TOP_DOWN, data, dataSize);
}

std::int32_t TARN_CALL rowSink(std::intptr_t sinkContext, HostBitmap* target, const void* row, std::int32_t flags,
                               std::int32_t index, std::int32_t count, std::intptr_t sinkUserValue) {
    FakeLoadHost& host = *current;
    host.events.push_back("rowSink");
    const auto* bytes = static_cast<const std::uint8_t*>(row);
    // The bytes are copied because the row is only lent for the call. rowLength must be set before
    // the load; at its default of 0 the copies are empty.
    host.rows.push_back({{bytes, bytes + host.rowLength}, flags, index, count, sinkContext, sinkUserValue, target});
    // The row is recorded before the answer, so a failing row is still found in rows. The default
    // of -1 matches no row counted from 0.
    return index == host.sinkFailsAtRow ? host.sinkFailure : RESULT_OK;
}

}  // namespace

FakeLoadHost::FakeLoadHost(const std::string& fileName) : fileName_(fileName) {
    // The newest host takes over the functions, so a second one alive at the same time would
    // receive the first one's calls.
    current = this;
    installedCallback = hostOwnCallback;
    installedUserValue = HOST_OWN_USER_VALUE;
    // Points into this object's own string, as target does into its own bitmap; a copied host
    // would carry pointers to the original, hence the deleted copy.
    request.fileName = fileName_.c_str();
    request.target = &target;
    request.rowSink = rowSink;
    request.sinkUserValue = 0x5151;
    request.loadFromMemory = loadFromMemory;
    request.setRawInfoCallback = setRawInfoCallback;
    request.getRawInfoUserValue = getRawInfoUserValue;
    request.sinkContext = 0x7171;
}

// The host functions dereference current unchecked, so the request must not be used once its host
// is gone.
FakeLoadHost::~FakeLoadHost() { current = nullptr; }

}  // namespace tarn::test
