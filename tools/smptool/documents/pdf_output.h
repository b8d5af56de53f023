// SPDX-License-Identifier: MIT
// The bytes of a PDF document on their way into its file: small objects
// gathered in a buffer, a large stream handed to the file as it is, in one
// gathered write with what the buffer holds, never copied; where each
// object begins, for the cross-reference table; and the digest of every
// byte before the /ID, which is the /ID (documents/document_digest.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/smptool/documents/document_digest.h"
#include "tools/smptool/output/checked_file.h"

namespace tarn::smptool {

class PdfOutput {
public:
    explicit PdfOutput(CheckedFile& file);

    // False once a write has failed (the file says why): what is added
    // then is let go.
    bool ready() const { return file_.ready(); }

    // The offset of the next byte in the file.
    std::uint64_t offset() const { return written_ + buffer_.size(); }

    // Adds bytes, gathered in the buffer.
    void add(std::string_view text);
    void add(const std::uint8_t* data, std::size_t size);

    // The digest of every byte added so far, as the /ID's hexadecimal digits.
    std::string digest();

    // Writes what the buffer still holds; false when any write failed.
    bool flush();

private:
    static constexpr std::size_t BUFFER = 1 << 16;
    // Smaller pieces are copied into the buffer, larger ones written from
    // where they are.
    static constexpr std::size_t DIRECT = 1 << 12;

    void digestBuffer();

    CheckedFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t digested_ = 0;  // of buffer_
    std::uint64_t written_ = 0;
    DocumentDigest digest_;
};

}  // namespace tarn::smptool
