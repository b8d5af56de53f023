// SPDX-License-Identifier: MIT
// The names of smptool's temporary files beside an output NAME:
//   .PREFIX.smptool-HOST-NONCE-CHECK.tmp
// PREFIX is the start of NAME (at most TEMPORARY_PREFIX_BYTES, cut at a
// character boundary), so a person can tell what the file was for while
// the name stays short whatever NAME's length. HOST is this machine's name:
// shards on several machines share folders (over NFS, perhaps without
// locks), so a run only ever removes its own machine's temporaries. NONCE
// is 64 random bits, unique across processes, PID namespaces and machines.
// CHECK is a hash of the rest, so that a name a person gave a file by hand
// is never taken for one of ours.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarn::smptool {

constexpr std::size_t TEMPORARY_PREFIX_BYTES = 40;
constexpr std::size_t TEMPORARY_HOST_BYTES = 64;

// This machine's name as it appears in temporary names: letters, digits,
// '.', '_' and '-' kept, anything else '_', at most TEMPORARY_HOST_BYTES.
const std::string& temporaryHostName();

// A fresh hidden name beside `finalPath`, of `host`; its last component is
// at most about 150 bytes long, whatever `finalPath`'s.
std::string temporaryNameFor(const std::string& finalPath, const std::string& host = temporaryHostName());

struct TemporaryOwner {
    std::string host;
};

// Whose temporary a file name is; nothing when it is not a name that
// temporaryNameFor made (the form or the check does not fit).
std::optional<TemporaryOwner> temporaryOwner(const std::string& fileName);

}  // namespace tarn::smptool
