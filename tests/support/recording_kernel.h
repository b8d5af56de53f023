// SPDX-License-Identifier: MIT
// The recording kernel: a stand-in for TarnKrn that tests link instead of it.
// It defines the same krn* functions, logs every call, keeps files in memory,
// counts what is allocated and opened, and fails chosen calls on request.
// Bitmap operations run the real kernel code, with their storage counted and
// subject to allocation faults.
//
// What is per thread and what is not: fault plans (failNth, clearFaults,
// faultsFired) belong to the calling thread and never affect calls on another
// thread. The call log, the memory files, the operation counters and the
// accounting are shared by all threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::test {

// One krn* call, logged when it returns.
struct Call {
    std::string name;                // e.g. "krnAlloc"
    std::vector<std::int64_t> args;  // in declaration order; pointers as their address
    std::int64_t result;             // pointer results as their address; 0 for krnFree
    std::uint32_t threadId;          // currentThreadId() of the calling thread
    std::string text;                // the file name of krnDefaultOpen, else empty
};

// A small number for the calling thread, given on its first use (1, 2, ...)
// and kept for the thread's life.
std::uint32_t currentThreadId();

// ---- Call log ---------------------------------------------------------------
std::vector<Call> calls();
void clearCalls();
std::vector<std::string> callNames();
std::size_t count(std::string_view name);

// ---- Memory files -----------------------------------------------------------
// krnDefaultOpen opens these by name; nothing touches the disk. Opening takes
// the access flags (KRN_O_*; create, truncate, exclusive, append, read-only
// and write-only are honoured, permission flags are logged only; as in the
// real kernel, create empties an existing file). Handles start at 3 and are
// not reused while open.
void addFile(const std::string& name, std::vector<std::uint8_t> bytes);
// The file's bytes; empty for a missing file (hasFile tells them apart).
std::vector<std::uint8_t> fileBytes(const std::string& name);
bool hasFile(const std::string& name);
// Forgets every name. Handles still open keep their file's contents, as
// after unlinking an open file.
void removeAllFiles();

// ---- Faults -----------------------------------------------------------------
// Alloc: krnAlloc, krnAllocZeroed and the storage that krnCreateBitmap and
// krnChangeViewPerspective allocate. Open, Read, Seek, Write: krnDefault*.
enum class Op { Alloc, Open, Read, Seek, Write };

// Makes the n-th call of `op` on this thread (1-based, counted from now) fail,
// or with fromThenOn that call and every later one. A failed allocation gives
// null (ERR_NO_MEMORY from the bitmap operations), open -1, read 0, seek -1,
// write 0. Replaces an earlier plan for `op`; n < 1 just clears it.
void failNth(Op op, std::int64_t n, bool fromThenOn = false);
// Clears this thread's plans and their fired counts.
void clearFaults();
// How many calls of `op` on this thread failed by the current plan.
std::int64_t faultsFired(Op op);

// Calls of `op` on any thread since resetCounters() or reset(), failed or not.
std::int64_t opCount(Op op);
void resetCounters();

// ---- Accounting -------------------------------------------------------------
// Blocks from krnAlloc/krnAllocZeroed not yet released with krnFree.
std::int64_t liveBlocks();
// Bitmap storage from krnCreateBitmap/krnChangeViewPerspective not yet
// released with krnFreeBitmap.
std::int64_t liveBitmaps();
// Memory-file handles not yet closed.
std::int64_t openHandles();
// Releases of something this kernel did not hand out, or through the wrong
// function (krnFree of bitmap storage, krnFreeBitmap of a krnAlloc block).
// Such memory is left alone, not freed.
std::int64_t badFrees();

// ---- The fax library --------------------------------------------------------
// faxSave is recorded as well: its log entry holds its twelve arguments, then
// the bitmap's width and height as it saw them. It writes `payload` through
// krnDefaultWrite and answers `result` (by default: nothing, RESULT_OK).
void setFaxSaveBehaviour(std::vector<std::uint8_t> payload, std::int32_t result);

// Starts afresh for the next test: clears the log, the memory files, the
// fault plans of every thread, the operation counters, badFrees and the fax
// library's behaviour. Blocks, bitmap storage and handles still out are not
// taken back: they belong to whoever holds them and stay valid (a later
// release or close works and is not a bad free), but they are no longer
// counted, so a leak in one test does not fail every test after it. New handles are numbered from 3 again, or
// from above the highest handle still open.
void reset();

}  // namespace tarn::test
