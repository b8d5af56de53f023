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

std::vector<Call> calls() { return detail::logged_calls(); }

void clearCalls() { detail::clear_log(); }

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (Call& call : detail::logged_calls()) {
        names.push_back(std::move(call.name));
    }
    return names;
}

std::size_t count(std::string_view name) {
    const std::vector<Call> all = detail::logged_calls();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [name](const Call& call) { return call.name == name; }));
}

void addFile(const std::string& name, std::vector<std::uint8_t> bytes) {
    detail::add_memory_file(name, std::move(bytes));
}

std::vector<std::uint8_t> fileBytes(const std::string& name) {
    return detail::memory_file_bytes(name).value_or(std::vector<std::uint8_t>{});
}

bool hasFile(const std::string& name) { return detail::memory_file_bytes(name).has_value(); }

void removeAllFiles() { detail::remove_memory_files(); }

void failNth(Op op, std::int64_t n, bool fromThenOn) { detail::plan_fault(op, n, fromThenOn); }

void clearFaults() { detail::clear_thread_faults(); }

std::int64_t faultsFired(Op op) { return detail::thread_faults_fired(op); }

std::int64_t opCount(Op op) { return detail::calls_counted(op); }

void resetCounters() { detail::reset_call_counts(); }

std::int64_t liveBlocks() { return detail::live_blocks(detail::BlockKind::Block); }

std::int64_t liveBitmaps() { return detail::live_blocks(detail::BlockKind::BitmapStorage); }

std::int64_t openHandles() { return detail::open_memory_handles(); }

std::int64_t badFrees() { return detail::bad_frees(); }

void reset() {
    detail::clear_log();
    detail::start_file_period();
    detail::clear_all_faults();
    detail::reset_call_counts();
    detail::start_block_period();
    setFaxSaveBehaviour({}, RESULT_OK);
}

}  // namespace tarn::test
