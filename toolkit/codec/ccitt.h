// SPDX-License-Identifier: MIT
// CCITT fax coding of bi-level images: ITU-T T.4 one-dimensional (modified
// Huffman) and two-dimensional (modified READ) coding and T.6 coding, as pure
// functions over memory. Nothing here knows of files, SMP or host records.
//
// Conventions, shared by the encoder, the decoder and every caller:
//  - bits are taken and written MSB-first within a byte (TIFF FillOrder 1);
//  - in rows and in coded data a 0 pixel is white and a 1 pixel black; the
//    most significant bit of a row byte is its leftmost pixel;
//  - a row of `width` pixels occupies (width + 7) / 8 bytes; bits past the
//    width in its last byte are 0 in decoded rows and ignored when encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::codec {

enum class CcittCoding {
    G3_1D,  // T.4 modified Huffman, EOL before every row
    G3_2D,  // T.4 modified READ, EOL and tag bit before every row
    G4,     // T.6, no EOLs, EOFB at the end
};

// ---- Decoding ---------------------------------------------------------------

enum class DecodeStatus {
    Ok,            // every row decoded
    BadCode,       // a bit pattern that is no code of the coding
    RunTooLong,    // a run or a changing element past the end of the row
    PrematureEnd,  // the data ended before the last row
    BadArgument,   // the arguments leave no room for the rows: nothing written
    NoMemory,      // the decoder's working memory could not be had: rows white
};

struct DecodeOptions {
    // Strict (the default): any damage ends decoding with its status.
    // Lenient: every row decoded before the damage is kept; G3 resumes at the
    // next end-of-line code; rows that cannot be recovered are left white;
    // the status is then Ok and `damaged` is set.
    bool lenient = false;
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ok;
    std::int32_t rowsDecoded = 0;  // rows fully decoded from the data
    bool damaged = false;          // lenient decoding met damage
    // After a strict decode that is Ok: the bytes from the start of the data
    // that hold the rows and the end marker that follows them (EOFB for G4,
    // RTC for G3), when it follows them whole; `endMarker` tells whether it
    // did. A host that copies the stream into another file copies this many.
    std::size_t bytesUsed = 0;
    bool endMarker = false;
    // Where the data broke: the damage that ended strict decoding, or the
    // first that lenient decoding met; all 0 when there was none. Counted
    // from 0: the row; the column, the pixel (a0) at which the failing code
    // was met; the offset in the data of the byte holding the failing code's
    // first bit. Where the data ends early, that code is the one it ends in,
    // or the end marker found too soon, or the 0 bits it ends with (`size`
    // when it ends between codes). Row and column name the pixel, not the
    // byte, so PackBits gives the first pixel of the byte its run begins at.
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::size_t byteOffset = 0;
};

// Decodes `height` rows of `width` pixels (width >= 1, height >= 0) from
// data[0, size) into `rows`, row r at rows + r * rowStride, rowStride at least
// (width + 7) / 8. Never reads data past `size`, never writes outside the
// rows, always ends. Decoding stops after `height` rows; bytes after them are
// ignored. Every byte of every row is written (undecoded rows white).
// Arguments that cannot be decoded into (width < 1, rows null or rowStride
// below (width + 7) / 8 while height > 0) give BadArgument and write nothing;
// height 0 or less gives Ok.
DecodeResult decodeCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                         std::int32_t height, std::uint8_t* rows, std::size_t rowStride,
                         const DecodeOptions& options = {});

// ---- Encoding ---------------------------------------------------------------

enum class [[nodiscard]] EncodeStatus{
    Ok,
    BadArgument,  // nothing appended
    NoMemory,     // the output could not grow: nothing appended
};

// Encodes `height` rows of `width` pixels read from `rows` (row r at
// rows + r * rowStride), appending the coded stream to `out`:
//  - G3_1D: an EOL code before every row, the first included; RTC (six EOLs)
//    at the end; no fill bits;
//  - G3_2D: an EOL and a tag bit before every row (1: the row is coded 1D,
//    0: 2D), the first row and every k-th after it 1D; RTC as six EOL+1;
//  - G4: no EOLs, the first reference row white, EOFB at the end.
// The last byte is padded with zero bits. `k` is used by G3_2D only (>= 1).
// A height of 0 gives the end marker alone. BadArgument when width < 1,
// height < 0, k < 1 with G3_2D, rows is null or rowStride below
// (width + 7) / 8 while height > 0, or the coding is none of the three;
// NoMemory when memory runs out. Either leaves `out` as it was.
EncodeStatus encodeCcitt(CcittCoding coding, const std::uint8_t* rows, std::size_t rowStride, std::int32_t width,
                         std::int32_t height, std::int32_t k, std::vector<std::uint8_t>& out);

// The K parameter of G3 2D for a vertical resolution in dots per inch: 4 above
// 150 dpi, else 2.
inline std::int32_t g3KForResolution(std::int32_t yResolution) { return yResolution > 150 ? 4 : 2; }

}  // namespace tarn::codec
