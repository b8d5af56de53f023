// SPDX-License-Identifier: MIT
// A 128-bit digest of the bytes of a document, for its /ID: what
// determines the document determines its bytes, so reruns get the same /ID
// and two different documents different ones. The /ID names a document; it
// guards nothing, so it needs no cryptographic digest: qpdf's deterministic
// /ID (MD5 over the whole output) cost more than a tenth of a fax page's
// conversion, this costs a few percent of it. Four lanes of 64-bit
// multiply-rotate rounds (xxHash's construction) take 32 bytes a step; two
// differently seeded mixes of the lanes give the two halves. The bytes may
// come in pieces of any size: the digest is that of their concatenation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::smptool {

class DocumentDigest {
public:
    DocumentDigest();

    void add(const unsigned char* data, std::size_t size);

    // The digest as the 32 hexadecimal digits of a PDF string.
    std::string hex() const;

private:
    static constexpr std::size_t BLOCK = 32;

    void round(const unsigned char* data);

    std::uint64_t lanes_[4];
    unsigned char block_[BLOCK] = {};
    std::size_t held_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace tarn::smptool
