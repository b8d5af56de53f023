// SPDX-License-Identifier: MIT
// How a temporary shows that its writer lives: the writer holds a lock on
// the file itself from the moment it has a name until it is published or
// discarded, and the kernel drops the lock when the writer ends, however it
// ends. "No lock" therefore means "no writer" wherever the writer ran: in
// another PID namespace (a container with this machine's host name), where
// process ids say nothing, or on another NFS client with working locks.
//
// A file is removed only when everything shows that smptool made it and
// that its writer is gone: a name temporaryNameFor made for this machine,
// a plain file (no folder, no link) with one name, owned by this user, and
// no lock on it. A file system without locks keeps every temporary: the
// batch never removes what it cannot show is abandoned.
#pragma once

#include <string>

#include "tools/smptool/output/output_sync.h"

namespace tarn::smptool {

// No file: -1 as a descriptor, and as a HANDLE (INVALID_HANDLE_VALUE).
constexpr NativeFile NO_FILE = -1;

void closeNativeFile(NativeFile file);

// Takes the writer's lock on `file` (an unnamed file about to be given a
// temporary name), waiting out a cleanup that is looking at it. False
// where the file system has no locks: the file then goes unlocked.
bool lockForWriter(NativeFile file);

struct HeldTemporary {
    std::string path;
    NativeFile file = NO_FILE;  // open for reading and writing, locked
};

// Makes a fresh temporary beside `finalPath`, new (never an existing
// file), locked for as long as `held.file` stays open. False, with the
// system's reason in `error`, when the folder will not take it.
bool createHeldTemporary(const std::string& finalPath, HeldTemporary& held, std::string& error);

enum class AbandonedCheck {
    Removed,    // ours, no writer: removed
    Live,       // its writer holds the lock
    NotProven,  // not shown to be ours, or gone meanwhile: left alone
    Failed,     // ours and abandoned, but the removal failed (`error`)
};

// Removes the temporary at `path` if it is shown to be an abandoned one of
// ours (its name has been checked by the caller).
AbandonedCheck removeIfAbandoned(const std::string& path, std::string& error);

}  // namespace tarn::smptool
