// SPDX-License-Identifier: MIT
// The test-facing API of the recording kernel, over its log, ledger, fault
// plans and memory files.
#include "support/recording_kernel.h"

#include "abi/toolkit_abi.h"

#include "support/block_ledger.h"
#include "support/call_log.h"
#include "support/fault_plan.h"
#include "support/memory_files.h"

#include <algorithm>
#include <utility>

namespace tarn::test {

std::vector<Call> calls() { return detail::loggedCalls(); }

void clearCalls() { detail::clearLog(); }

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (Call& call : detail::loggedCalls()) {
        // The move empties each name in the vector being walked, so loggedCalls() has to hand back
        // a copy and not the log itself.
        names.push_back(std::move(call.name));
    }
    return names;
}

// Compares the whole name: count("krnAlloc") leaves out calls logged as "krnAllocZeroed".
std::size_t count(std::string_view name) {
    const std::vector<Call> all = detail::loggedCalls();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [name](const Call& call) { return call.name == name; }));
}

void addFile(const std::string& name, std::vector<std::uint8_t> bytes) {
    detail::addMemoryFile(name, std::move(bytes));
}

std::vector<std::uint8_t> fileBytes(const std::string& name) {
    return detail::memoryFileBytes(name).value_or(std::vector<std::uint8_t>{});
}

// Tests for presence, not content, so a file added with zero bytes still counts as there.
bool hasFile(const std::string& name) { return detail::memoryFileBytes(name).has_value(); }

void removeAllFiles() { detail::removeMemoryFiles(); }

void failNth(Op op, std::int64_t n, bool fromThenOn) { detail::planFault(op, n, fromThenOn); }

void clearFaults() { detail::clearThreadFaults(); }

std::int64_t faultsFired(Op op) { return detail::threadFaultsFired(op); }

std::int64_t opCount(Op op) { return detail::callsCounted(op); }

void resetCounters() { detail::resetCallCounts(); }

std::int64_t liveBlocks() { return detail::liveBlocks(detail::BlockKind::Block); }

std::int64_t liveBitmaps() { return detail::liveBlocks(detail::BlockKind::BitmapStorage); }

std::int64_t openHandles() { return detail::openMemoryHandles(); }

std::int64_t badFrees() { return detail::badFrees(); }

void reset() {
    detail::clearLog();
    detail::startFilePeriod();
    // Reaches the plans of every thread, where clearFaults() clears only the caller's; a plan left
    // on a worker thread could otherwise fail calls in the next test.
    detail::clearAllFaults();
    detail::resetCallCounts();
    detail::startBlockPeriod();
    // The fax behaviour lives outside the kernel's own state, so it needs its own step. With an
    // empty payload, faxSave makes no krnDefaultWrite call unless a carried stream was offered.
    setFaxSaveBehaviour({}, RESULT_OK);
}

}  // namespace tarn::test
