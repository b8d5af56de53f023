// SPDX-License-Identifier: MIT
// The SMP file format: the header's layout, its compression codes and the
// limits of what a file can describe. Hosts refuse and size pages by the
// same limits the module holds files to, so this header is installed with
// the host runtime's; it holds constants only, nothing that a library
// would have to export (the module's header code is module/smp_header.h).
//
// An SMP file is a 70-byte header followed by the image data, which runs to
// the end of the file. Multi-byte values are little-endian; fields are not
// aligned (several 16-bit fields start at odd offsets).
//
//  offset  size  content                         identification requires
//   0       2    16-bit value                    0
//   2       9    signature                       "Xionics F"
//  11       1    byte                            0x1B
//  12       1    byte                            0x7F
//  13       1    byte                            0x00
//  14       2    16-bit value                    27
//  16       2    16-bit value                    27
//  18       2    16-bit value                    1
//  20       2    16-bit value                    1
//  22       6    bytes                           -
//  28       2    compression code                0, 1, 2, 3 or 5
//  30       1    byte                            -
//  31       2    bytes per line, signed          -
//  33       2    number of lines, signed         -
//  35       4    32-bit value                    0xFFFFFFFF
//  39       4    image size, signed (unused)     -
//  43       2    bytes from 43 to the end        27
//  45       1    tag 0x19, length 2 (46)         0x19, 2
//  48       2    horizontal resolution, signed   -
//  50       1    tag 0x1A, length 2 (51)         0x1A, 2
//  53       2    vertical resolution, signed     -
//  55       1    tag 0x1B, length 1 (56)         0x1B, 1
//  58       1    byte                            0x30
//  59       1    tag 0x1D, length 1 (60)         0x1D, 1
//  62       1    byte                            0 or 1
//  63       1    tag 0x1E, length 4 (64)         0x1E, 4
//  66       4    32-bit value                    0
//  70            image data: uncompressed rows, or one coded stream
#pragma once

#include <cstdint>

// The header's size. The header builders of the tests, fuzzers and samples
// keep their own copy of it on purpose, so that they check the module rather
// than repeat it.
constexpr std::int32_t SMP_HEADER_SIZE = 70;

// The largest bitmap the header's signed 16-bit fields can describe: 32,767
// bytes a row and 32,767 rows. fltSave takes a bitmap up to
// SMP_MAX_BITMAP_WIDTH pixels wide and cuts its width to whole bytes, so the
// widest page a file holds is SMP_MAX_PAGE_WIDTH. Hosts refuse a page wider
// than that (or taller than SMP_MAX_HEIGHT) before they hand it to the module.
constexpr std::int32_t SMP_MAX_ROW_BYTES = 32767;
constexpr std::int32_t SMP_MAX_PAGE_WIDTH = SMP_MAX_ROW_BYTES * 8;
constexpr std::int32_t SMP_MAX_BITMAP_WIDTH = SMP_MAX_PAGE_WIDTH + 7;
constexpr std::int32_t SMP_MAX_HEIGHT = 32767;
// The resolution fields are signed 16-bit too: a host refuses a page of a
// higher resolution rather than have it wrap (40,000 dpi would read back as
// -25,536).
constexpr std::int32_t SMP_MAX_RESOLUTION = 32767;

constexpr int SMP_OFFSET_COMPRESSION = 28;
constexpr int SMP_OFFSET_BYTES_PER_LINE = 31;
constexpr int SMP_OFFSET_LINES = 33;
constexpr int SMP_OFFSET_IMAGE_SIZE = 39;
constexpr int SMP_OFFSET_X_RESOLUTION = 48;
constexpr int SMP_OFFSET_Y_RESOLUTION = 53;

// Compression codes at offset 28.
constexpr std::int32_t SMP_UNCOMPRESSED = 0;
constexpr std::int32_t SMP_CCITT_G3_1D = 1;
constexpr std::int32_t SMP_CCITT_G3_2D = 2;
constexpr std::int32_t SMP_CCITT_G4 = 3;
constexpr std::int32_t SMP_PACKBITS = 5;
