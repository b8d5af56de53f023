// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_output.h"

namespace tarn::smptool {

// Gathers small pieces in a buffer and sends large ones to the file in one write with whatever is
// buffered. Each byte enters the digest once, in file order, before its buffer is cleared;
// digested_ marks how far that has gone.
PdfOutput::PdfOutput(CheckedFile& file) : file_(file) { buffer_.reserve(BUFFER); }

void PdfOutput::add(std::string_view text) { add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

void PdfOutput::add(const std::uint8_t* data, std::size_t size) {
    if (!file_.ready() || size == 0) return;
    if (size < DIRECT) {
        // With 65,000 bytes held, 600 more would pass 65,536, so the buffer is written out first.
        if (buffer_.size() + size > BUFFER) flush();
        buffer_.insert(buffer_.end(), data, data + size);
        return;
    }
    digestBuffer();
    digest_.add(data, size);
    const FilePiece pieces[] = {{buffer_.data(), buffer_.size()}, {data, size}};
    file_.write(pieces);
    written_ += buffer_.size() + size;
    buffer_.clear();
    digested_ = 0;
}

std::string PdfOutput::digest() {
    // The bytes stay buffered; digested_ keeps flush from digesting them twice.
    digestBuffer();
    return digest_.hex();
}

bool PdfOutput::flush() {
    digestBuffer();
    if (!buffer_.empty()) file_.write(buffer_.data(), buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
    digested_ = 0;
    return file_.ready();
}

void PdfOutput::digestBuffer() {
    digest_.add(buffer_.data() + digested_, buffer_.size() - digested_);
    digested_ = buffer_.size();
}

}  // namespace tarn::smptool
